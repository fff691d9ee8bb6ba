#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSettings>

namespace sorv::platform {

// The settings file's format: Qt's INI text, read and written by Sorv itself, so that a save reaches the disk
// whole or not at all. Qt's own INI writer hands its text to a QSaveFile that, in Qt 6.4, commits a file cut
// short when its buffered write failed (a full disk empties the settings without a word).
namespace iniFormat {

// The format to open QSettings with, registered with QSettings for the ".ini" extension on first use. A save
// writes the text straight to the descriptor of the new file QSettings gives it and syncs it; on any failure
// QSettings leaves the old file as it was and reports AccessError, and the failure is said once on stderr.
QSettings::Format registered();

// Every setting of an INI text, keyed as QSettings names it ("group/key"; the keys of [General] bare), as
// Qt's own reader reads it: strings, lists of strings, an invalid value for "@Invalid()". A value Qt stored
// under a type of its own ("@Name(...)") is an IniTypedValue. Lines that are no setting are passed over.
QSettings::SettingsMap parse(QByteArrayView text);

// The INI text of `map` as Qt's own writer writes it, save for what that would not read back as it was (half
// a surrogate pair, a byte order mark at a value's start, the case of a section named "general"); an
// IniTypedValue is written back as it was read.
QByteArray serialize(const QSettings::SettingsMap& map);

} // namespace iniFormat

} // namespace sorv::platform
