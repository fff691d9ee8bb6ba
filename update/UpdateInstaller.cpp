#include "update/UpdateInstaller.h"

#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace sorv::update_installer {

namespace {

UpdateError installError(const std::string& path, const QString& why) {
    return makeUpdateError(UpdateErrorCode::installFailed,
                           "The update could not be installed over " + path + ": " + why.toStdString());
}

} // namespace

bool canReplace(const std::string& executablePath) {
    const QFileInfo info(QString::fromStdString(executablePath));
    // The atomic save refuses to replace a file it may not write, even in a writable folder.
    if (!info.isFile() || !info.isWritable()) {
        return false;
    }
    const QByteArray folder = QFile::encodeName(info.canonicalPath());
    return ::access(folder.constData(), W_OK | X_OK) == 0;
}

std::optional<UpdateError> replaceExecutable(const std::string& executablePath, const QByteArray& contents) {
    const QString path = QString::fromStdString(executablePath);
    struct stat original {};
    if (::stat(QFile::encodeName(path).constData(), &original) != 0 || !S_ISREG(original.st_mode)) {
        return installError(executablePath, QStringLiteral("the executable is missing"));
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return installError(executablePath, file.errorString());
    }
    if (file.write(contents) != contents.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return installError(executablePath, why);
    }
    if (::fchmod(file.handle(), original.st_mode & 0777) != 0) {
        file.cancelWriting();
        return installError(executablePath, QStringLiteral("its permissions could not be copied"));
    }
    if (!file.commit()) {
        return installError(executablePath, file.errorString());
    }
    return std::nullopt;
}

} // namespace sorv::update_installer
