#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace sorv::test {

// KWin's active output on a bus of the test's own: takes the name org.kde.KWin when started and answers
// activeOutputName on /KWin with the output it is given, or leaves the question unanswered.
class FakeKWin : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWin")
public:
    explicit FakeKWin(QDBusConnection bus);
    ~FakeKWin() override;

    bool start();
    // Nothing: every question waits for an answer that never comes.
    void setActiveOutput(std::optional<QString> name) { activeOutput_ = std::move(name); }
    int questions() const { return questions_; }
    // Answers the questions left waiting so far.
    void answerWaiting(const QString& name);

public slots:
    QString activeOutputName();

private:
    QDBusConnection bus_;
    std::optional<QString> activeOutput_;
    std::vector<QDBusMessage> unanswered_;
    int questions_ = 0;
    bool started_ = false;
};

} // namespace sorv::test
