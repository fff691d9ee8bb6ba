// The autostart entry: what Sorv reads of it itself (its Exec line), and its state as the entry says.
#include "FuzzCheck.h"
#include "platform/linux/XdgAutostart.h"

#include <glib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace sorv::platform;

namespace {

bool holds(GKeyFile* file, const char* key, bool value) {
    GError* error = nullptr;
    const bool read = g_key_file_get_boolean(file, "Desktop Entry", key, &error) != FALSE;
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return read == value;
}

// The state an existing entry with this text is in: unreadable or without its group, not found; turned
// off by the user, waiting for approval; enabled otherwise.
LoginItemStatus statusOf(const std::string& text) {
    GKeyFile* file = g_key_file_new();
    LoginItemStatus status = LoginItemStatus::notFound;
    if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr) &&
        g_key_file_has_group(file, "Desktop Entry")) {
        status = holds(file, "Hidden", true) || holds(file, "X-GNOME-Autostart-enabled", false)
                     ? LoginItemStatus::requiresApproval
                     : LoginItemStatus::enabled;
    }
    g_key_file_free(file);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A program read from an Exec line, written back as Sorv writes it, reads back the same.
    if (const auto program = XdgAutostart::soleProgram(text)) {
        FUZZ_CHECK(program->front() == '/');
        if (const auto exec = XdgAutostart::execArgument(*program)) {
            FUZZ_CHECK(XdgAutostart::soleProgram(*exec) == *program);
        }
    }
    // Any absolute path Sorv can write on an Exec line is read back as that path.
    if (text.starts_with('/') && text.find('\0') == std::string::npos) {
        if (const auto exec = XdgAutostart::execArgument(text)) {
            FUZZ_CHECK(XdgAutostart::soleProgram(*exec) == text);
        }
    }
    // The entry as a file: it exists, so its state is what its text says, read here straight from the bytes.
    static const auto home = std::make_unique<QTemporaryDir>();
    static const bool made = QDir().mkpath(home->filePath("autostart"));
    FUZZ_CHECK(made);
    {
        QFile entry(home->filePath("autostart/sorv.desktop"));
        FUZZ_CHECK(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(entry.write(text.data(), static_cast<qint64>(text.size())) ==
                   static_cast<qint64>(text.size()));
    }
    const XdgAutostart autostart(home->path().toStdString(), "/usr/bin/sorv");
    FUZZ_CHECK(autostart.status() == statusOf(text));
    return 0;
}
