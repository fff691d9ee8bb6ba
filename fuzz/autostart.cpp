// The autostart entry: what Sorv reads of it itself (its Exec line), and its state as the entry says.
#include "FuzzCheck.h"
#include "platform/linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace sorv::platform;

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
    // The entry as a file: whatever it holds, its state is one of the four.
    static const auto home = std::make_unique<QTemporaryDir>();
    static const bool made = QDir().mkpath(home->filePath("autostart"));
    FUZZ_CHECK(made);
    {
        QFile entry(home->filePath("autostart/sorv.desktop"));
        FUZZ_CHECK(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(text.data(), static_cast<qint64>(text.size()));
    }
    const XdgAutostart autostart(home->path().toStdString(), "/usr/bin/sorv");
    const auto status = autostart.status();
    FUZZ_CHECK(status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval ||
               status == LoginItemStatus::notFound || status == LoginItemStatus::notRegistered);
    return 0;
}
