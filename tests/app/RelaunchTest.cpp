/*
 * Starts a shell script through the relaunch function and reads back what the script reports about
 * its own process from /proc. The test blocks two signals just around the call, restores its mask,
 * waits for the child and then checks the report. A second test covers a path with nothing behind
 * it.
 */
#include "app/Relaunch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

namespace sorv {
namespace {

// The child reports what it was started with: its blocked signals, its session and its standard input.
TEST(Relaunch, StartsDetachedWithAnEmptySignalMaskAndNullStreams) {
    QTemporaryDir dir;
    const QString script = dir.filePath("new-sorv");
    const QString report = dir.filePath("report");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The report is written under a temporary name and then renamed, so the final name appears
        // only once the content is complete.
        f.write("#!/bin/sh\n"
                "{ grep SigBlk /proc/$$/status | tr -d '\\t'; "
                "echo \"session $(cut -d' ' -f6 /proc/$$/stat)\"; "
                "echo \"stdin $(readlink /proc/$$/fd/0)\"; "
                "echo \"argument $1\"; } > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);

    // Blocked here as the program blocks its termination signals; the child must not inherit that.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const auto pid = relaunchExecutable(script.toStdString(), {"--relaunched", report.toStdString()});
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(pid);

    int status = 0;
    // The returned pid is a direct child, so waiting for it also ensures that the script is done
    // with its report.
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    ASSERT_TRUE(QFile::exists(report));
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("SigBlk:0000000000000000")) << text.toStdString();
    // A session number equal to the child's pid means that the child leads a session of its own.
    EXPECT_TRUE(text.contains(QStringLiteral("session %1").arg(*pid))) << text.toStdString();
    EXPECT_TRUE(text.contains("stdin /dev/null")) << text.toStdString();
    EXPECT_TRUE(text.contains("argument --relaunched")) << text.toStdString();
}

TEST(Relaunch, AMissingExecutableStartsNothing) {
    QTemporaryDir dir;
    EXPECT_FALSE(relaunchExecutable(dir.filePath("missing").toStdString()));
}

} // namespace
} // namespace sorv
