#include "platform/UserDefaults.h"

#include "platform/IniFormat.h"
#include "platform/IniTypedValue.h"

#include <QStringList>

namespace sorv::platform {

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

UserDefaults::UserDefaults()
    : settings_(std::make_unique<QSettings>(iniFormat::registered(), QSettings::UserScope, "Sorv", "Sorv")) {}

UserDefaults::UserDefaults(const std::string& iniPath)
    : settings_(std::make_unique<QSettings>(q(iniPath), iniFormat::registered())) {}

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
}
void UserDefaults::setString(const std::string& key, const std::string& value) {
    settings_->setValue(q(key), q(value));
}
void UserDefaults::setBool(const std::string& key, bool value) {
    settings_->setValue(q(key), value);
}
void UserDefaults::setInteger(const std::string& key, std::int64_t value) {
    settings_->setValue(q(key), static_cast<qlonglong>(value));
}
void UserDefaults::setStringList(const std::string& key, const std::vector<std::string>& values) {
    // Qt writes an empty list to an INI file as "@Invalid()"; an empty value reads as a person expects.
    if (values.empty()) {
        settings_->setValue(q(key), QString());
        return;
    }
    QStringList list;
    for (const auto& v : values) {
        list.push_back(q(v));
    }
    settings_->setValue(q(key), list);
}
void UserDefaults::remove(const std::string& key) {
    settings_->remove(q(key));
}
void UserDefaults::moveValue(const std::string& from, const std::string& to) {
    const QVariant value = settings_->value(q(from));
    if (!value.isValid()) {
        return;
    }
    settings_->setValue(q(to), value);
    settings_->remove(q(from));
}
void UserDefaults::sync() {
    settings_->sync();
}

} // namespace sorv::platform
