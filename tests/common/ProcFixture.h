#pragma once

#include <QTemporaryDir>

#include <sys/types.h>

#include <string>

namespace sorv::test {

// A folder tree standing in for a kernel file system (a procfs or sysfs root) in a temporary folder.
class ProcFixture {
public:
    ProcFixture();

    const std::string& root() const { return root_; }
    std::string path(const std::string& relativePath) const { return root_ + "/" + relativePath; }

    // Writes root/<relativePath>, making the folders on the way.
    void write(const std::string& relativePath, const std::string& contents) const;
    // A symbolic link root/<relativePath> pointing at target.
    void link(const std::string& relativePath, const std::string& target) const;

    // root/<pid>/<file>.
    void writeProcessFile(pid_t pid, const std::string& file, const std::string& contents) const;
    // root/<pid>/exe pointing at target.
    void linkExecutable(pid_t pid, const std::string& target) const;

private:
    QTemporaryDir dir_;
    std::string root_;
};

} // namespace sorv::test
