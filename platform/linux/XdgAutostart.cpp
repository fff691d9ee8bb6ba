/*
 * Keeps the login item as a desktop entry under the config home, read and written through GLib's
 * key files. Nothing is cached: status and repairExecutable load the file anew, so edits made by
 * the user or a settings program count at once. registerApplication writes a fresh entry, while
 * repairExecutable changes only the Exec line, and only if the program it names is gone.
 * execArgument quotes a path for that line and soleProgram takes the quoting off again.
 */
#include "platform/linux/XdgAutostart.h"

#include "support/FileWriter.h"

#include <glib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace sorv::platform {

namespace {

constexpr const char* group = "Desktop Entry";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// Nothing when the key is absent or holds no boolean.
std::optional<bool> booleanKey(GKeyFile* file, const char* key) {
    // FALSE comes back both for a false value and for a failure; only the error tells them apart.
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, group, key, &error);
    if (error != nullptr) {
        g_error_free(error);
        return std::nullopt;
    }
    return value != FALSE;
}

std::optional<std::string> stringKey(GKeyFile* file, const char* key) {
    gchar* value = g_key_file_get_string(file, group, key, nullptr);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    g_free(value);
    return text;
}

// fileWriter::save renames a finished temporary file into place, so a failed write leaves the old
// entry whole.
bool save(const std::string& path, GKeyFile* file) {
    gsize length = 0;
    const std::unique_ptr<gchar, GFree> data(g_key_file_to_data(file, &length, nullptr));
    if (!data) {
        return false;
    }
    return fileWriter::save(path, std::string_view(data.get(), length));
}

} // namespace

XdgAutostart::XdgAutostart(std::string configHome, std::string executablePath)
    : configHome_(std::move(configHome)), executablePath_(std::move(executablePath)) {}

XdgAutostart XdgAutostart::forUser() {
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // applicationFilePath needs an application object. Without one the path is empty, which
    // execArgument refuses, so registerApplication returns false.
    const QString executable =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationFilePath() : QString();
    return XdgAutostart(configHome.toStdString(), executable.toStdString());
}

std::string XdgAutostart::entryPath() const {
    if (configHome_.empty()) {
        return {};
    }
    return configHome_ + "/autostart/sorv.desktop";
}

LoginItemStatus XdgAutostart::status() const {
    const std::string path = entryPath();
    if (path.empty()) {
        return LoginItemStatus::notFound;
    }
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        return LoginItemStatus::notRegistered;
    }
    const KeyFile file(g_key_file_new());
    // A file that is there but cannot be parsed, or lacks the group, counts as notFound rather
    // than notRegistered.
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr) ||
        !g_key_file_has_group(file.get(), group)) {
        return LoginItemStatus::notFound;
    }
    // An absent key is an empty optional, equal to neither true nor false, so an entry without
    // these keys counts as enabled.
    if (booleanKey(file.get(), "Hidden") == true ||
        booleanKey(file.get(), "X-GNOME-Autostart-enabled") == false) {
        return LoginItemStatus::requiresApproval;
    }
    return LoginItemStatus::enabled;
}

// For example /opt/a$b/50%/sorv becomes "/opt/a\$b/50%%/sorv", quotes included.
std::optional<std::string> XdgAutostart::execArgument(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::string quoted = "\"";
    for (const char c : path) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return std::nullopt; // a control character has no place on an Exec line
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Shell rules take off the quoting: "/opt/50%%/sorv" gives /opt/50%/sorv. A line such as /opt/sorv
// --quiet is two arguments and gives nothing, as does an empty line, which does not parse.
std::optional<std::string> XdgAutostart::soleProgram(const std::string& exec) {
    gint argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) {
        return std::nullopt;
    }
    std::optional<std::string> program;
    if (argc == 1) {
        program = std::string(argv[0]);
    }
    g_strfreev(argv);
    if (!program || program->empty() || program->front() != '/') {
        return std::nullopt;
    }
    // A field code would make the line more than a program; "%%" is a plain percent sign.
    std::string plain;
    for (std::size_t i = 0; i < program->size(); ++i) {
        if ((*program)[i] == '%') {
            if (i + 1 >= program->size() || (*program)[i + 1] != '%') {
                return std::nullopt;
            }
            ++i;
        }
        plain += (*program)[i];
    }
    return plain;
}

// Starts from an empty key file, so an entry already there is replaced whole, with any Hidden key
// and edits of the user's in it.
bool XdgAutostart::registerApplication() {
    const std::string path = entryPath();
    const std::optional<std::string> exec = execArgument(executablePath_);
    if (path.empty() || !exec) {
        return false;
    }
    const KeyFile file(g_key_file_new());
    g_key_file_set_string(file.get(), group, "Type", "Application");
    g_key_file_set_string(file.get(), group, "Name", "Sorv");
    // The key file escapes backslashes once more, as string values require.
    g_key_file_set_string(file.get(), group, "Exec", exec->c_str());
    g_key_file_set_boolean(file.get(), group, "X-GNOME-Autostart-enabled", TRUE);
    if (!QDir().mkpath(QString::fromStdString(configHome_ + "/autostart"))) {
        return false;
    }
    return save(path, file.get());
}

// True only when the entry was rewritten. One that is switched off stays as it is, even if its
// program is gone.
bool XdgAutostart::repairExecutable() {
    if (status() != LoginItemStatus::enabled) {
        return false;
    }
    const std::string path = entryPath();
    const KeyFile file(g_key_file_new());
    // The user's comments and translations stay as they were.
    if (!g_key_file_load_from_file(
            file.get(), path.c_str(),
            static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), nullptr)) {
        return false;
    }
    const std::optional<std::string> exec = stringKey(file.get(), "Exec");
    const std::optional<std::string> program = exec ? soleProgram(*exec) : std::nullopt;
    // A program that still exists is left in place, even when it is not the running one.
    if (stringKey(file.get(), "Name") != "Sorv" || !program ||
        QFileInfo::exists(QString::fromStdString(*program))) {
        return false;
    }
    const std::optional<std::string> running = execArgument(executablePath_);
    // The missing file may be the running executable's own; writing the same path again would
    // change nothing.
    if (!running || *program == executablePath_) {
        return false;
    }
    g_key_file_set_string(file.get(), group, "Exec", running->c_str());
    return save(path, file.get());
}

} // namespace sorv::platform
