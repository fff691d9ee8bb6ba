/*
 * Fills a temporary folder with files and links laid out like a kernel file system. Every write
 * and link makes its parent folders first, and the process helpers only put the pid in front of
 * the path. Failures throw, so a test does not go on with a half-made tree.
 */
#include "common/ProcFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <stdexcept>

namespace sorv::test {

namespace {

void makeParent(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).path())) {
        throw std::runtime_error("cannot make the folder of " + path.toStdString());
    }
}

} // namespace

ProcFixture::ProcFixture() : root_(dir_.path().toStdString()) {
    if (!dir_.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
}

void ProcFixture::write(const std::string& relativePath, const std::string& contents) const {
    const QString file = QString::fromStdString(path(relativePath));
    makeParent(file);
    QFile out(file);
    // Truncating lets a test replace a file with shorter contents. The length is passed along, so
    // zero bytes inside the contents are written as well.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(contents.data(), static_cast<qint64>(contents.size())) !=
            static_cast<qint64>(contents.size())) {
        throw std::runtime_error("cannot write " + file.toStdString());
    }
}

void ProcFixture::link(const std::string& relativePath, const std::string& target) const {
    const QString file = QString::fromStdString(path(relativePath));
    makeParent(file);
    // symlink fails when the name is taken, so an earlier link goes first; the target itself need
    // not exist.
    QFile::remove(file);
    if (::symlink(target.c_str(), file.toLocal8Bit().constData()) != 0) {
        throw std::runtime_error("cannot link " + file.toStdString());
    }
}

void ProcFixture::writeProcessFile(pid_t pid, const std::string& file, const std::string& contents) const {
    write(std::to_string(pid) + "/" + file, contents);
}

void ProcFixture::linkExecutable(pid_t pid, const std::string& target) const {
    link(std::to_string(pid) + "/exe", target);
}

} // namespace sorv::test
