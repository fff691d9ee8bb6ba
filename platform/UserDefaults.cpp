#include "platform/UserDefaults.h"

#include "platform/IniFormat.h"
#include "platform/IniTypedValue.h"
#include "support/FileWriter.h"

#include <QStringList>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorv::platform {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Why QSettings could not open the file to save it, which it does not say: what stands in the way is looked
// for. A failed write says its own reason (see iniFormat).
std::string unwritableReason(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::strerror(ENOTDIR);
    }
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return std::strerror(EISDIR);
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) {
        return std::strerror(errno);
    }
    // What remains is writing a file beside it, as QSettings' lock file and new file are (a full disk, a
    // quota): tried with one byte and removed again.
    const std::string probe = path + ".probe-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::strerror(errno);
    }
    const fileWriter::Failure failure = fileWriter::writeAll(fd, "-");
    ::close(fd);
    ::unlink(probe.c_str());
    return failure.value_or("it cannot be written");
}

} // namespace

UserDefaults::UserDefaults() : settings_(open()) {}

UserDefaults::UserDefaults(const std::string& iniPath) : iniPath_(iniPath), settings_(open()) {}

UserDefaults::~UserDefaults() {
    // A status that already holds an error tells nothing of this last save; QSettings still makes it, and a
    // write that fails says so itself.
    if (settings_->status() == QSettings::NoError) {
        settings_->sync();
        report();
    }
}

std::unique_ptr<QSettings> UserDefaults::open() const {
    if (iniPath_.empty()) {
        return std::make_unique<QSettings>(iniFormat::registered(), QSettings::UserScope, "Sorv", "Sorv");
    }
    return std::make_unique<QSettings>(q(iniPath_), iniFormat::registered());
}

QVariant UserDefaults::plainValue(const std::string& key) const {
    QVariant value = settings_->value(q(key));
    return value.metaType() == QMetaType::fromType<IniTypedValue>() ? QVariant() : value;
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    const QVariant v = plainValue(key);
    if (!v.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
    const QVariant v = plainValue(key);
    if (!v.isValid()) {
        return std::nullopt;
    }
    return v.toString().toStdString();
}

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    const QVariant v = plainValue(key);
    if (!v.isValid()) {
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<std::int64_t> UserDefaults::integerValue(const std::string& key) const {
    const QVariant v = plainValue(key);
    if (!v.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

std::vector<std::string> UserDefaults::stringList(const std::string& key) const {
    std::vector<std::string> out;
    const QVariant value = plainValue(key);
    // An empty list is stored as an empty value; older files hold Qt's "@Invalid()", which reads as
    // an invalid value and so as empty too.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()) {
        return out;
    }
    for (const QString& s : value.toStringList()) {
        out.push_back(s.toStdString());
    }
    return out;
}

bool UserDefaults::contains(const std::string& key) const {
    return settings_->contains(q(key));
}

bool UserDefaults::holdsTypedValue(const std::string& key) const {
    return settings_->value(q(key)).metaType() == QMetaType::fromType<IniTypedValue>();
}

void UserDefaults::setDouble(const std::string& key, double value) {
    settings_->setValue(q(key), value);
    changed();
}
void UserDefaults::setString(const std::string& key, const std::string& value) {
    settings_->setValue(q(key), q(value));
    changed();
}
void UserDefaults::setBool(const std::string& key, bool value) {
    settings_->setValue(q(key), value);
    changed();
}
void UserDefaults::setInteger(const std::string& key, std::int64_t value) {
    settings_->setValue(q(key), static_cast<qlonglong>(value));
    changed();
}
void UserDefaults::setStringList(const std::string& key, const std::vector<std::string>& values) {
    // Qt writes an empty list to an INI file as "@Invalid()"; an empty value reads as a person expects.
    if (values.empty()) {
        settings_->setValue(q(key), QString());
        changed();
        return;
    }
    QStringList list;
    for (const auto& v : values) {
        list.push_back(q(v));
    }
    settings_->setValue(q(key), list);
    changed();
}
void UserDefaults::remove(const std::string& key) {
    settings_->remove(q(key));
    changed();
}
void UserDefaults::moveValue(const std::string& from, const std::string& to) {
    const QVariant value = settings_->value(q(from));
    if (!value.isValid()) {
        return;
    }
    settings_->setValue(q(to), value);
    settings_->remove(q(from));
    changed();
}
void UserDefaults::sync() {
    save();
}

void UserDefaults::changed() {
    // QSettings saves by itself at the next pass of the event loop, whatever the number of changes (a bar
    // dragged writes its limit at every step); the outcome is looked at once, right after.
    if (saveScheduled_) {
        return;
    }
    saveScheduled_ = true;
    QTimer::singleShot(0, settings_.get(), [this] { save(); });
}

void UserDefaults::save() {
    saveScheduled_ = false;
    if (settings_->status() == QSettings::NoError) {
        settings_->sync();
    } else {
        // QSettings keeps its first error for good. A new object on the file tries the save again as it opens
        // (QSettings keeps unsaved changes with the file, not the object) and tells how that went; it is made
        // before the old one goes, so that the file's unsaved changes are never let go.
        std::unique_ptr<QSettings> old = std::exchange(settings_, open());
    }
    report();
}

void UserDefaults::report() const {
    const std::string path = settings_->fileName().toStdString();
    if (settings_->status() == QSettings::NoError) {
        fileWriter::reported(path, std::nullopt);
    } else {
        fileWriter::reported(path, unwritableReason(path));
    }
}

} // namespace sorv::platform
