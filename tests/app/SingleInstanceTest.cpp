/*
 * Plays launches of the program against one another over a lock and a local socket in a shared
 * folder. The first claimant keeps the lock and listens; a later one sends a request and learns
 * either that the first was reopened or, when no answer comes in time, that the place is occupied.
 * The running instance answers from its own thread's event loop, so rival launches run on other
 * threads while the test thread keeps that loop turning, or holds it still on purpose.
 */
#include "app/SingleInstance.h"

#include "common/ChildProcesses.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <future>
#include <latch>
#include <vector>

namespace sorv {
namespace {

using Role = SingleInstance::Role;
using namespace std::chrono_literals;

// Another launch, on a thread of its own so that this thread's event loop can answer it.
Role launchElsewhere(const QString& folder, std::chrono::milliseconds patience = 5s) {
    auto role =
        std::async(std::launch::async, [folder, patience] { return SingleInstance(folder).claim(patience); });
    // The wait comes first because get() alone would block this thread, and the first instance
    // could not answer before the patience ran out.
    EXPECT_TRUE(test::waitUntil([&] { return role.wait_for(0s) == std::future_status::ready; }));
    return role.get();
}

// What a peer gets back for what it sends, once the running instance has closed the connection.
QByteArray answerTo(const QString& socketPath, const std::vector<QByteArray>& pieces) {
    QLocalSocket peer;
    QByteArray received;
    QObject::connect(&peer, &QLocalSocket::readyRead, [&] { received += peer.readAll(); });
    peer.connectToServer(socketPath);
    if (!peer.waitForConnected(5000)) {
        ADD_FAILURE() << "could not connect";
        return {};
    }
    // Flushing and running the event loop after each piece lets the server read the pieces
    // separately, so a split request really arrives in parts.
    for (const QByteArray& piece : pieces) {
        peer.write(piece);
        peer.flush();
        QCoreApplication::processEvents();
    }
    // The peer never closes by itself, so reaching this state shows that the instance ended the
    // connection, even with an idle peer.
    EXPECT_TRUE(test::waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    received += peer.readAll();
    return received;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir; // made with rights for its owner only
    QString folder = dir.path();
};

TEST_F(SingleInstanceTest, ASecondLaunchReachesTheFirstAndIsToldToEnd) {
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), Role::first);
    EXPECT_TRUE(first.isListening());
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    EXPECT_EQ(launchElsewhere(folder), Role::reopened);
    EXPECT_TRUE(test::waitUntil([&] { return reopened.count() == 1; }));
    EXPECT_EQ(launchElsewhere(folder), Role::reopened);
    EXPECT_TRUE(test::waitUntil([&] { return reopened.count() == 2; }));
}

TEST_F(SingleInstanceTest, TheSocketOfACrashedInstanceIsTakenOver) {
    const QByteArray path = QFile::encodeName(folder + "/" + SingleInstance::socketName);
    {
        // Bound and closed without removing the file, as a crash leaves it.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(stale, 1), 0);
        ::close(stale);
    }
    // The file outlives the closed descriptor, yet connecting to it is refused. A takeover has to
    // replace it, since binding a name that exists fails with EADDRINUSE.
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));

    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), Role::first);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    EXPECT_EQ(launchElsewhere(folder), Role::reopened);
    EXPECT_TRUE(test::waitUntil([&] { return reopened.count() == 1; }));
}

TEST_F(SingleInstanceTest, OnlyTheExactRequestIsAnswered) {
    struct Case {
        const char* what;
        std::vector<QByteArray> pieces;
        bool answered;
    };
    // Only the seven bytes of the request count, however they are split. The flood of 65536 bytes
    // holds no newline and the two idle cases never complete a line, so there the instance has to
    // give up on the peer by itself.
    const std::vector<Case> cases{
        {"whole", {"reopen\n"}, true},
        {"in pieces", {"re", "open", "\n"}, true},
        {"other words", {"open\n"}, false},
        {"in capitals", {"REOPEN\n"}, false},
        {"longer", {"reopen please\n"}, false},
        {"a flood", {QByteArray(64 * 1024, 'r')}, false},
        {"unfinished, then idle", {"reopen"}, false},
        {"nothing, then idle", {}, false},
    };
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), Role::first);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    for (const Case& c : cases) {
        reopened.clear();
        const QByteArray answer = answerTo(first.socketPath(), c.pieces);
        QCoreApplication::processEvents();
        EXPECT_EQ(answer, c.answered ? QByteArray("ok\n") : QByteArray()) << c.what;
        EXPECT_EQ(reopened.count(), c.answered ? 1 : 0) << c.what;
    }
    EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, ARunningInstanceThatDoesNotAnswerStillKeepsTheNextLaunchOut) {
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), Role::first);
    // This thread's event loop does not run meanwhile, so the first never answers.
    auto role = std::async(std::launch::async, [this] { return SingleInstance(folder).claim(300ms); });
    // Here get() blocks this thread on purpose, unlike in launchElsewhere(). The held lock is
    // enough to keep the launch from being first, so it gives up after its 300 ms.
    EXPECT_EQ(role.get(), Role::occupied);
    EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, ASocketThatCannotBeListenedOnStillKeepsTheNextLaunchOut) {
    struct Case {
        const char* what;
        QString folder;
    };
    // A folder in the socket's place; a folder whose socket path is longer than a socket address holds.
    ASSERT_TRUE(QDir(folder).mkpath(QString("taken/") + SingleInstance::socketName + "/inside"));
    // A folder name of 120 characters is legal, but a Unix socket address on Linux has 108 bytes
    // for the whole path.
    const QString deep = folder + "/" + QString(120, 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_EQ(::chmod(QFile::encodeName(deep).constData(), 0700), 0);
    const std::vector<Case> cases{{"socket path is a folder", folder + "/taken"},
                                  {"socket path too long", deep}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SingleInstance first(c.folder);
            // Failing to listen does not cost the claim: the lock decides who is first, and the
            // socket only carries requests. The next launch finds the lock held and nobody to
            // reach, hence occupied.
            ASSERT_EQ(first.claim(), Role::first);
            EXPECT_FALSE(first.isListening());
            EXPECT_EQ(launchElsewhere(c.folder, 300ms), Role::occupied);
        }
        // Once the first has ended, the lock is free for the next.
        SingleInstance next(c.folder);
        EXPECT_EQ(next.claim(300ms), Role::first);
    }
}

TEST_F(SingleInstanceTest, OfLaunchesAtTheSameMomentExactlyOneComesFirst) {
    constexpr int launches = 6;
    // Both latches expect exactly one arrival from each thread; a thread that left before arriving
    // would block the others for good.
    std::latch ready(launches);
    std::latch decided(launches); // the winner keeps its lock until every launch has its answer
    std::array<Role, launches> roles{};
    std::vector<std::unique_ptr<QThread>> threads;
    for (Role& role : roles) {
        // QThreads, since the winner's server watches its socket from its own thread.
        threads.emplace_back(QThread::create([&] {
            SingleInstance instance(folder);
            ready.arrive_and_wait();
            // The captured role is this thread's own array element, so the threads write without a
            // lock, and the results are read only after all have ended.
            role = instance.claim(300ms);
            decided.arrive_and_wait();
        }));
        threads.back()->start();
    }
    for (auto& thread : threads) {
        thread->wait();
    }
    const auto firsts = std::count(roles.begin(), roles.end(), Role::first);
    EXPECT_EQ(firsts, 1);
}

TEST_F(SingleInstanceTest, WithoutAFolderALaunchRunsAlone) {
    SingleInstance instance(std::nullopt);
    EXPECT_EQ(instance.claim(), Role::alone);
    EXPECT_FALSE(instance.isListening());
}

TEST(SingleInstancePeer, IsThisUserOnlyForASocketWhosePeerRunsAsThisUser) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(SingleInstance::peerIsThisUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);

    // A pipe end has no peer whose user could be asked for, and that must count as a no.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_FALSE(SingleInstance::peerIsThisUser(pipeEnds[0]));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(SingleInstanceTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), Role::first);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    // Open the way to the socket, which the folder's and the socket's own rights otherwise close.
    const QByteArray path = QFile::encodeName(first.socketPath());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);

    const uid_t nobody = 65534;
    // The child leaves through _exit, so it does not run cleanup copied from the parent, such as
    // destructors and exit handlers. It gives up the group before the user, since afterwards it
    // would lack the right to change the group.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exits 0 when the connection is closed without a word, 1 on an answer, above on a failure.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(2);
        }
        const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(3);
        }
        if (::write(peer, "reopen\n", 7) != 7) {
            ::_exit(4);
        }
        const timeval patience{15, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        char answer[8];
        const ssize_t read = ::read(peer, answer, sizeof answer);
        // On Linux, closing a Unix socket with unread bytes gives the peer ECONNRESET instead of
        // an end of file, so both count as dropped. Running into the 15 second limit is neither
        // and exits with 5.
        const bool dropped = read == 0 || (read < 0 && errno == ECONNRESET);
        ::_exit(dropped ? 0 : read > 0 ? 1 : 5);
    }
    int status = -1;
    // Polling with WNOHANG leaves this thread free to serve the connection; a blocking wait would
    // keep the child waiting until its limit. The initial -1 does not read as a normal exit, so a
    // child that never ends fails the next check.
    EXPECT_TRUE(test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(reopened.count(), 0);
}

} // namespace
} // namespace sorv
