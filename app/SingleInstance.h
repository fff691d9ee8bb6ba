#pragma once

#include "platform/PrivateFolder.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace sorv {

// Keeps Sorv to one running instance per user. The first launch holds a lock and listens on a local
// socket in a folder only the user can enter; a later launch asks it to open its panel and ends,
// before it has touched anything the running one owns.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first,    // this launch runs and, while it listens, hears later launches
        reopened, // the running instance took the request: this launch should end
        occupied, // an instance runs but did not answer: this launch must end all the same
        alone,    // runs without hearing others: there is no private folder
    };

    static constexpr const char* socketName = "sorv.socket";
    static constexpr const char* lockName = "sorv.lock";

    // `folder` holds the socket and its lock; nothing runs this launch alone.
    explicit SingleInstance(std::optional<QString> folder = platform::privateFolder(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Decides this launch's role, waiting at most `patience` for a running instance to answer.
    // Blocks; call before the event loop runs.
    Role claim(std::chrono::milliseconds patience = std::chrono::milliseconds(2'000));

    bool isListening() const;
    // The socket's path; empty without a folder.
    QString socketPath() const;

    enum class Request {
        partial, // the start of a request: the rest may follow
        reopen,  // a whole request to open the panel
        refused, // anything else: the peer is dropped
    };
    // What the first bytes a peer sent make of its request; bytes after a whole request are not read.
    static Request judgeRequest(const QByteArray& received);

    // Whether the process at the other end of a connected local socket runs as this user.
    static bool peerIsThisUser(qintptr descriptor);

signals:
    // Another launch of this user asked for the panel. Delivered on the event loop.
    void reopenRequested();

private:
    bool tryLock();
    void listen();
    enum class Answer { heard, silent, unreachable };
    Answer ask(std::chrono::milliseconds patience);
    void accept();
    void readRequest(QLocalSocket* peer);

    std::optional<QString> folder_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace sorv
