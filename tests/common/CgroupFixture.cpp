#include "common/CgroupFixture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sorv::test {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

CgroupFixture::CgroupFixture() {
    if (!root_.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
    std::filesystem::create_directories(procRoot());
    std::filesystem::create_directories(dataFolder() + "/applications");
}

std::string CgroupFixture::procRoot() const {
    return root_.path().toStdString() + "/proc";
}

std::string CgroupFixture::dataFolder() const {
    return root_.path().toStdString() + "/share";
}

void CgroupFixture::addProcess(pid_t pid, const std::string& cgroupPath, unsigned long long startTime) {
    addProcessWithCgroup(pid, "0::" + cgroupPath + "\n", startTime);
}

void CgroupFixture::addProcessWithCgroup(pid_t pid, const std::string& cgroupText,
                                         unsigned long long startTime) {
    writeProcess(procRoot() + "/" + std::to_string(pid), pid, cgroupText, startTime);
}

void CgroupFixture::replaceProcess(pid_t pid, const std::string& cgroupPath, unsigned long long startTime) {
    // Built beside the old folder, so it cannot get the old folder's inode.
    const std::string folder = procRoot() + "/" + std::to_string(pid);
    writeProcess(folder + ".new", pid, "0::" + cgroupPath + "\n", startTime);
    std::filesystem::rename(folder, folder + ".old");
    std::filesystem::rename(folder + ".new", folder);
    std::filesystem::remove_all(folder + ".old");
}

void CgroupFixture::removeProcess(pid_t pid) {
    std::filesystem::remove_all(procRoot() + "/" + std::to_string(pid));
}

std::string CgroupFixture::addDesktopEntry(const std::string& id, const std::string& text) {
    return writeDesktopEntry(dataFolder(), id, text);
}

std::string CgroupFixture::writeDesktopEntry(const std::string& folder, const std::string& id,
                                             const std::string& text) {
    std::filesystem::create_directories(folder + "/applications");
    const std::string path = folder + "/applications/" + id + ".desktop";
    writeFile(path, text);
    return path;
}

void CgroupFixture::writeProcess(const std::string& folder, pid_t pid, const std::string& cgroupText,
                                 unsigned long long startTime) {
    std::filesystem::create_directories(folder);
    writeFile(folder + "/cgroup", cgroupText);
    // A name with spaces and parentheses, as real ones may have; field 22 is the start time.
    writeFile(folder + "/stat", std::to_string(pid) +
                                    " (Web (Content) x) S 1 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 " +
                                    std::to_string(startTime) + " 0 0 18446744073709551615 0 0 0 0\n");
}

} // namespace sorv::test
