#pragma once

#include <sys/types.h>

#include <QTemporaryDir>

#include <string>

namespace sorv::test {

// A procfs root whose processes have only `cgroup` and `stat`, beside a data folder holding
// applications/*.desktop: enough to tell which application a process runs in.
class CgroupFixture {
public:
    CgroupFixture();

    std::string procRoot() const;
    std::string dataFolder() const;

    // A process in the given unified-hierarchy cgroup path.
    void addProcess(pid_t pid, const std::string& cgroupPath, unsigned long long startTime);
    // A process with the given cgroup file text.
    void addProcessWithCgroup(pid_t pid, const std::string& cgroupText, unsigned long long startTime);
    // The pid now names another process: a new folder, as procfs gives one.
    void replaceProcess(pid_t pid, const std::string& cgroupPath, unsigned long long startTime);
    void removeProcess(pid_t pid);

    // Writes applications/<id>.desktop under the data folder (or under `folder`); returns its path.
    std::string addDesktopEntry(const std::string& id, const std::string& text);
    static std::string writeDesktopEntry(const std::string& folder, const std::string& id,
                                         const std::string& text);

private:
    void writeProcess(const std::string& folder, pid_t pid, const std::string& cgroupText,
                      unsigned long long startTime);

    QTemporaryDir root_;
};

} // namespace sorv::test
