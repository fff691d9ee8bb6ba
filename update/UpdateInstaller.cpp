#include "update/UpdateInstaller.h"

#include "support/FileWriter.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorv::update_installer {

namespace {

UpdateError installError(const std::string& path, const QString& why) {
    return makeUpdateError(UpdateErrorCode::installFailed,
                           "The update could not be installed over " + path + ": " + why.toStdString());
}

} // namespace

bool canReplace(const std::string& executablePath) {
    const QFileInfo info(QString::fromStdString(executablePath));
    // An executable the user may not write is not replaced, even in a folder that would let it be.
    if (!info.isFile() || !info.isWritable()) {
        return false;
    }
    const QByteArray folder = QFile::encodeName(info.canonicalPath());
    return ::access(folder.constData(), W_OK | X_OK) == 0;
}

std::optional<UpdateError> replaceExecutable(const std::string& executablePath, const QByteArray& contents) {
    const QByteArray path = QFile::encodeName(QString::fromStdString(executablePath));
    struct stat original {};
    if (::stat(path.constData(), &original) != 0 || !S_ISREG(original.st_mode)) {
        return installError(executablePath, QStringLiteral("the executable is missing"));
    }
    if (::access(path.constData(), W_OK) != 0) {
        return installError(executablePath, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // A failure is one of the updater's events and reported as such, not as the writer's line on stderr.
    if (const fileWriter::Failure failure = fileWriter::replace(
            executablePath,
            std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())))) {
        return installError(executablePath, QString::fromStdString(*failure));
    }
    return std::nullopt;
}

} // namespace sorv::update_installer
