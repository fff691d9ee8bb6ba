#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <vector>

namespace sorv::test {

// A StatusNotifier watcher of the test's own, on the connection it is given: it takes the name
// org.kde.StatusNotifierWatcher when started and gives it up when stopped, as a tray host does when it
// starts and ends, and records the items that register with it.
class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
public:
    explicit StatusNotifierWatcher(QDBusConnection bus);
    ~StatusNotifierWatcher() override;

    bool start();
    void stop();
    // Answers every registration with an error.
    void setRefusing(bool refusing) { refusing_ = refusing; }
    const std::vector<QString>& items() const { return items_; }

public slots:
    void RegisterStatusNotifierItem(const QString& service);

private:
    QDBusConnection bus_;
    std::vector<QString> items_;
    bool refusing_ = false;
    bool started_ = false;
};

} // namespace sorv::test
