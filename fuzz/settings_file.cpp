// The settings file, Qt's INI text, as Sorv reads and writes it.
#include "FuzzCheck.h"
#include "platform/IniFormat.h"

#include <cstddef>
#include <cstdint>

using namespace sorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QSettings::SettingsMap read = platform::iniFormat::parse(text);
    // What Sorv writes of what it read reads back the same, values Qt stored under types of its own included.
    FUZZ_CHECK(platform::iniFormat::parse(platform::iniFormat::serialize(read)) == read);
    return 0;
}
