/*
 * Checks the size, the click and the painting of a small pill-shaped button that opens a web
 * address. The expected size is worked out from the pill's own font, so it holds for whatever font
 * is installed. The click goes to a handler registered for a made-up scheme, and the painting is
 * sampled from an offscreen image.
 */
#include "ui/FeedbackPill.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <cmath>

namespace sorv {
namespace {

// Stands in for the desktop's handler of one address scheme.
class AddressHandler : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, so it has to stay a slot called "open".
    void open(const QUrl& url) { opened.append(url); }
};

TEST(FeedbackPill, IsTwentyPointsHighAndAsWideAsItsTextAndPadding) {
    const FeedbackPill pill(QUrl("https://example.org/rate"));
    EXPECT_EQ(pill.sizeHint().height(), 20);
    const QFontMetricsF metrics(pill.font());
    EXPECT_EQ(pill.font().pixelSize(), 11);
    const double row = metrics.horizontalAdvance(QStringLiteral("\u2726")) + 4 +
                       metrics.horizontalAdvance(QStringLiteral("Rate app"));
    // The row is the star, a gap of 4 and the label; 14 more is the padding of both ends together.
    // Rounding up keeps a fractional width from clipping the text.
    EXPECT_EQ(pill.sizeHint().width(), static_cast<int>(std::ceil(row + 14)));
    EXPECT_EQ(pill.toolTip(), "Rate app");
    EXPECT_EQ(pill.accessibleName(), "Rate app");
}

TEST(FeedbackPill, OpensItsAddressOncePerPress) {
    AddressHandler handler;
    // The private scheme keeps the click from starting a real browser.
    QDesktopServices::setUrlHandler("sorv-test", &handler, "open");
    FeedbackPill pill(QUrl("sorv-test://rate"));
    pill.resize(pill.sizeHint());
    QTest::mouseClick(&pill, Qt::LeftButton);
    // The handler is a local object, so it is unregistered before it goes out of scope.
    QDesktopServices::unsetUrlHandler("sorv-test");
    ASSERT_EQ(handler.opened.size(), 1);
    EXPECT_EQ(handler.opened.front(), QUrl("sorv-test://rate"));
}

TEST(FeedbackPill, PaintsAFaintGreenCapsuleUnderGreenText) {
    FeedbackPill pill(QUrl("https://example.org/rate"));
    pill.resize(pill.sizeHint());
    QImage image(pill.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    pill.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The rounded ends leave the corners empty; the capsule is the tint at a sixth or so.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // Four pixels from the right edge at half height is inside the capsule but beyond the text.
    // The hue gets some tolerance because colours at low alpha are coarsely rounded.
    const QColor capsule(image.pixelColor(pill.width() - 4, 10));
    EXPECT_NEAR(capsule.alphaF(), 0.15, 0.02);
    EXPECT_NEAR(capsule.hue(), FeedbackPill::tint().hue(), 3);
    // Somewhere in the text the tint is drawn solid.
    bool solid = false;
    // Glyph shapes depend on the font, so one solid green pixel anywhere in the text area is
    // enough.
    for (int x = 6; x < pill.width() - 8 && !solid; ++x) {
        for (int y = 4; y < 16 && !solid; ++y) {
            solid = image.pixelColor(x, y).alphaF() > 0.8 && image.pixelColor(x, y).green() > 150;
        }
    }
    EXPECT_TRUE(solid);
}

} // namespace
} // namespace sorv

#include "FeedbackPillTest.moc"
