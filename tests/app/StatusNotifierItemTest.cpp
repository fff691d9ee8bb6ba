/*
 * Runs a StatusNotifierItem against a tray host on a private message bus and checks what the host
 * sees of it and what reaches the item. The fixture starts the bus, or skips the test where
 * dbus-daemon is not installed; a test then opens one connection for the host and one for the
 * item. Both ends live in the test's thread, so calls from the host must keep the event loop
 * turning while they wait, or the item could not answer. What arrives over the bus is awaited with
 * qWaitFor; a spy is read without waiting where the change must already have happened.
 */
#include "app/StatusNotifierItem.h"

#include "common/PrivateBus.h"
#include "common/StatusNotifierWatcher.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace sorv {
namespace {

// Counts a signal that arrives over the bus.
class BusSignalCounter : public QObject {
    Q_OBJECT
public:
    int count = 0;
public slots:
    // A slot of a QObject, because QDBusConnection::connect takes a receiver and a SLOT() string.
    // That is also why the moc output is included at the end.
    void arrived() { ++count; }
};

// A message bus of the test's own with a watcher of its own that comes and goes, as a tray host's does.
class StatusNotifierItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PrivateBus::isInstalled()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        ASSERT_TRUE(bus_.start());
    }

    QDBusConnection connect(const char* name) { return bus_.connect(QString::fromLatin1(name)); }

    // A property of the item as a host reads it over the bus.
    QVariant property(const StatusNotifierItem& item, const char* name) {
        // Get takes the interface and the property name as two strings and answers with a single
        // variant, which Qt hands over as a QDBusVariant to be unwrapped.
        QDBusMessage get = QDBusMessage::createMethodCall(
            item.serviceName(), QString::fromLatin1(StatusNotifierItem::itemPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QString::fromLatin1(StatusNotifierItem::itemInterface) << QString::fromLatin1(name);
        // BlockWithGui runs an event loop during the wait. With a plain Block this thread, in
        // which the item lives, would stand still until the call timed out.
        const QDBusMessage reply = host_.call(get, QDBus::BlockWithGui);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << name << ": " << reply.errorMessage().toStdString();
        // An error reply holds no QDBusVariant, so after the failed expectation the caller gets an
        // invalid QVariant instead of a crash.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    test::PrivateBus bus_;
    // QDBusConnection has no default constructor, so this placeholder stands here until the test
    // assigns a real connection, which it can do only once SetUp has started the bus. Declared
    // after bus_, it is destroyed before it.
    QDBusConnection host_ = QDBusConnection(QString());
};

TEST_F(StatusNotifierItemTest, RegistersWithEachWatcherThatAppears) {
    host_ = connect("sni-test-host");
    StatusNotifierItem item(connect("sni-test-sorv"));
    QSignalSpy hosted(&item, &StatusNotifierItem::hostedChanged);
    EXPECT_FALSE(item.isHosted()); // no watcher yet

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The watcher starts (again, in round 2, after its host restarted).
        test::StatusNotifierWatcher watcher(host_);
        ASSERT_TRUE(watcher.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().empty(); }));
        // Comparing the whole list also shows that the item registered once, under its service
        // name, and not twice.
        EXPECT_EQ(watcher.items(), std::vector<QString>{item.serviceName()});
        EXPECT_TRUE(item.isHosted());
        // A round adds one change to hosted and one back, so round 1 expects 1 and then 2 signals,
        // round 2 expects 3 and then 4. A repeated signal for an unchanged state would break the
        // count.
        ASSERT_EQ(hosted.size(), 2 * round - 1);
        EXPECT_TRUE(hosted.last().at(0).toBool());

        watcher.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return hosted.size() == 2 * round; }));
        EXPECT_FALSE(hosted.last().at(0).toBool());
        EXPECT_FALSE(item.isHosted());
    }
}

TEST_F(StatusNotifierItemTest, AWatcherPresentAtTheStartGetsTheItemAtOnce) {
    host_ = connect("sni-test-host");
    test::StatusNotifierWatcher watcher(host_);
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(connect("sni-test-sorv"));
    // Read before the event loop runs here: a watcher on the bus is enough for the item to count
    // as hosted. The registration itself reaches the watcher later, so that is waited for below.
    EXPECT_TRUE(item.isHosted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().empty(); }));
    EXPECT_EQ(watcher.items().front(), item.serviceName());
}

// A watcher that refuses the item leaves the icon to another tray.
TEST_F(StatusNotifierItemTest, ARefusedItemIsNotHosted) {
    host_ = connect("sni-test-host");
    test::StatusNotifierWatcher watcher(host_);
    // Set before the watcher starts, so that the item's first registration already meets the
    // refusal.
    watcher.setRefusing(true);
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(connect("sni-test-sorv"));
    QSignalSpy hosted(&item, &StatusNotifierItem::hostedChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item.isHosted(); }));
    // The item first counts as hosted, because the watcher is there, and turns to not hosted when
    // the refusal comes back. The spy, made after the constructor, sees just that one change.
    ASSERT_EQ(hosted.size(), 1);
    EXPECT_FALSE(hosted.first().at(0).toBool());
}

TEST_F(StatusNotifierItemTest, HostsReadAnActiveItemThatIsNoMenuWithItsIconAtEachSize) {
    host_ = connect("sni-test-host");
    StatusNotifierItem item(connect("sni-test-sorv"));
    BusSignalCounter newIcon;
    // Connected before setIcon, since a signal sent earlier would be lost to the counter.
    ASSERT_TRUE(host_.connect(item.serviceName(), QString::fromLatin1(StatusNotifierItem::itemPath),
                              QString::fromLatin1(StatusNotifierItem::itemInterface),
                              QStringLiteral("NewIcon"), &newIcon, SLOT(arrived())));

    QList<QImage> images;
    for (const int side : {16, 22, 32, 48}) {
        QImage image(side, side, QImage::Format_ARGB32);
        // A new QImage has undefined pixels. Filling it makes the first pixel the four zero bytes
        // that are compared below.
        image.fill(Qt::transparent);
        // Four different channel values show up any mix-up of the byte order. qRgba takes red,
        // green, blue, alpha, so this pixel must travel as 44 11 22 33. Format_ARGB32 is not
        // premultiplied and keeps the colours as given despite the low alpha.
        image.setPixel(1, 0, qRgba(0x11, 0x22, 0x33, 0x44));
        images.push_back(image);
    }
    item.setIcon(images);

    const struct {
        const char* name;
        QVariant value;
    } plain[] = {
        {"Status", QStringLiteral("Active")},
        {"ItemIsMenu", false},
        {"Id", QStringLiteral("sorv")},
        {"Title", QStringLiteral("Sorv")},
        {"Category", QStringLiteral("ApplicationStatus")},
    };
    for (const auto& p : plain) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(property(item, p.name), p.value);
    }

    const QVariant pixmapValue = property(item, "IconPixmap");
    // QtDBus delivers a structured value as a QDBusArgument that is still to be unpacked with
    // operator>>, unlike the plain strings and booleans above.
    ASSERT_TRUE(pixmapValue.canConvert<QDBusArgument>());
    // An array of structures, each with two 32-bit integers for width and height and an array of
    // bytes.
    EXPECT_EQ(pixmapValue.value<QDBusArgument>().currentSignature(), QStringLiteral("a(iiay)"));
    StatusNotifierPixmaps pixmaps;
    pixmapValue.value<QDBusArgument>() >> pixmaps;
    ASSERT_EQ(pixmaps.size(), 4);
    int expectedSide[] = {16, 22, 32, 48};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expectedSide[i]);
        EXPECT_EQ(pixmaps[i].width, expectedSide[i]);
        EXPECT_EQ(pixmaps[i].height, expectedSide[i]);
        // Four bytes a pixel without padding between rows: 1024 bytes at side 16, 9216 at side 48.
        ASSERT_EQ(pixmaps[i].bytes.size(), expectedSide[i] * expectedSide[i] * 4);
        // The second pixel of the first row: alpha, red, green, blue.
        EXPECT_EQ(pixmaps[i].bytes.mid(4, 4), QByteArray::fromHex("44112233"));
        EXPECT_EQ(pixmaps[i].bytes.mid(0, 4), QByteArray::fromHex("00000000"));
    }
    // Hosts read the icon anew when it says it changed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return newIcon.count == 1; }));

    const QVariant tip = property(item, "ToolTip");
    StatusNotifierToolTip toolTip;
    tip.value<QDBusArgument>() >> toolTip;
    EXPECT_EQ(toolTip.title, QStringLiteral("Sorv"));
}

TEST_F(StatusNotifierItemTest, ActivateHandsOnWhereTheHostSaysTheClickWas) {
    host_ = connect("sni-test-host");
    StatusNotifierItem item(connect("sni-test-sorv"));
    QSignalSpy activated(&item, &StatusNotifierItem::activated);

    for (const QPoint point : {QPoint(1135, 15), QPoint(1270, 790)}) {
        QDBusMessage activate = QDBusMessage::createMethodCall(
            item.serviceName(), QString::fromLatin1(StatusNotifierItem::itemPath),
            QString::fromLatin1(StatusNotifierItem::itemInterface), QStringLiteral("Activate"));
        // Two separate 32-bit integers, x first; the points have unlike x and y, so swapped
        // coordinates would be noticed.
        activate << point.x() << point.y();
        const QDBusMessage reply = host_.call(activate, QDBus::BlockWithGui);
        // Any host but GNOME Shell hears that the click was taken.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    // Not waited for: both signals must have been emitted by the time the blocking calls returned.
    ASSERT_EQ(activated.size(), 2);
    EXPECT_EQ(activated.at(0).at(0).toPoint(), QPoint(1135, 15));
    EXPECT_EQ(activated.at(1).at(0).toPoint(), QPoint(1270, 790));
}

// GNOME Shell's AppIndicator extension asks for a double click once an Activate has succeeded; told that
// the click was cancelled, which it passes over in silence, it keeps sending each single click.
TEST_F(StatusNotifierItemTest, GnomeShellIsToldEachClickWasCancelledThoughItWasTaken) {
    host_ = connect("sni-test-shell");
    // The connection that sends Activate itself owns this name, which is what sets this host apart
    // from the one in the test above.
    ASSERT_TRUE(host_.registerService(QStringLiteral("org.gnome.Shell")));
    StatusNotifierItem item(connect("sni-test-sorv"));
    QSignalSpy activated(&item, &StatusNotifierItem::activated);

    for (int click = 1; click <= 2; ++click) {
        QDBusMessage activate = QDBusMessage::createMethodCall(
            item.serviceName(), QString::fromLatin1(StatusNotifierItem::itemPath),
            QString::fromLatin1(StatusNotifierItem::itemInterface), QStringLiteral("Activate"));
        activate << 1135 << 15;
        const QDBusMessage reply = host_.call(activate, QDBus::BlockWithGui);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        // GDBus reads this name back as G_IO_ERROR_CANCELLED.
        EXPECT_EQ(reply.errorName(),
                  QStringLiteral("org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19"));
        // The error reply does not mean a lost click: the count must rise by one with each call,
        // here too without waiting.
        EXPECT_EQ(activated.size(), click);
    }
}

} // namespace
} // namespace sorv

#include "StatusNotifierItemTest.moc"
