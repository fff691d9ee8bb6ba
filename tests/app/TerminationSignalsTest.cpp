#include "app/TerminationSignals.h"

#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <vector>

using sorv::TerminationSignals;

TEST(TerminationSignals, DeliversEachSignalOnTheMainThreadInsteadOfEndingTheProcess) {
    TerminationSignals::block();
    std::vector<int> received;
    TerminationSignals termination([&](int signo) { received.push_back(signo); });
    ASSERT_TRUE(termination.isValid());

    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
        received.clear();
        // To this thread: a thread that earlier tests left running may not block the signal.
        ASSERT_EQ(::pthread_kill(::pthread_self(), signo), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000)) << signo;
        EXPECT_EQ(received, std::vector<int>{signo});
    }
}
