/*
 * Tries two candidate folders in order and returns one only after its owner, type and exact mode
 * have been checked on disk.
 */
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sorv::platform {

namespace {

// The mode must be exactly 0700, so 0750 fails and so does 0500. Without followLink, lstat reports
// a symbolic link as itself, not as a directory, and a link planted in the shared temporary folder
// is refused.
bool isPrivateFolder(const QByteArray& path, bool followLink) {
    struct stat info {};
    const int result = followLink ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info);
    return result == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0777) == 0700;
}

} // namespace

std::optional<QString> privateFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime, true)) {
        return QFile::decodeName(runtime);
    }
    // The temporary folder is shared: the folder must be made by us, or already be ours and closed.
    const QString fallback = QDir::tempPath() + "/sorv-" + QString::number(::geteuid());
    const QByteArray encoded = QFile::encodeName(fallback);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    if (!isPrivateFolder(encoded, false)) {
        return std::nullopt;
    }
    return fallback;
}

} // namespace sorv::platform
