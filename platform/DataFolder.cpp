#include "platform/DataFolder.h"

#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <optional>

namespace sorv::platform {

namespace {

// Where the user's data goes by the XDG rules, which take a relative path for none. Qt would read an
// unset HOME as "/", and so put the files of root in /.local and find no folder for anyone else.
std::optional<QString> dataHome() {
    const QString data = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (data.startsWith('/')) {
        return data;
    }
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (home.startsWith('/')) {
        return home + "/.local/share";
    }
    return std::nullopt;
}

// "Sorv" in `base`, made if missing; nothing unless this user may write in it.
std::optional<QString> sorvFolderIn(const std::optional<QString>& base) {
    if (!base) {
        return std::nullopt;
    }
    const QString folder = QDir::cleanPath(*base + "/Sorv");
    if (!QDir().mkpath(folder) || ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        return std::nullopt;
    }
    return folder;
}

} // namespace

std::string dataFolder() {
    std::optional<QString> folder = sorvFolderIn(dataHome());
    if (!folder) {
        // Asked only now: it makes a folder under the temporary one when the runtime folder will not do.
        folder = sorvFolderIn(privateFolder());
    }
    return folder ? folder->toStdString() : std::string();
}

} // namespace sorv::platform
