#include "common/ChildProcesses.h"

#include <QTest>

namespace sorv::test {

bool ChildProcesses::waitForExit(pid_t pid, int timeoutMs) {
    return QTest::qWaitFor([&] { return reap(pid); }, timeoutMs);
}

bool ChildProcesses::waitForState(pid_t pid, char state, bool equal, int timeoutMs) {
    return QTest::qWaitFor([&] { return (ChildProcesses::state(pid) == state) == equal; }, timeoutMs);
}

} // namespace sorv::test
