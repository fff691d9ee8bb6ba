/*
 * Lays out and paints a small explanatory tip, and passes its two button clicks to the callbacks
 * given at construction. The header and explanation are painted by the widget itself, while
 * invisible text children lie over them for assistive tools. Measuring, layout and painting all
 * start from the same header height and explanation rectangle, so a change to one of those helpers
 * moves all three together.
 */
#include "ui/band/TwoLinesTip.h"

#include "ui/kit/AccessibleText.h"
#include "ui/kit/LoadColors.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/SymbolButton.h"

#include <QPainter>

#include <algorithm>

namespace sorv {

namespace {

constexpr int closeGlyph = 10;
// Above "Don't show again", besides the stack's spacing.
constexpr int neverTopPadding = 2;
constexpr int bubbleContentWidth = 220;

} // namespace

QString TwoLinesTip::header() {
    return QStringLiteral("Why two lines?");
}

QString TwoLinesTip::explanation() {
    return QStringLiteral(
        "Bright – your apps, safe to pause or quit. Faded – system work, kept out of the list "
        "so nothing vital gets killed");
}

// Both callbacks are called without a check, and an empty std::function throws when called, so
// neither may be empty.
TwoLinesTip::TwoLinesTip(std::function<void()> onClose, std::function<void()> onNever, QWidget* parent)
    : QWidget(parent), headerText_(new AccessibleText(header(), this)),
      closeButton_(new SymbolButton(Symbols::Symbol::xmark, closeGlyph, LoadColors::Level::secondary, 1.3,
                                    QStringLiteral("Close"), this)),
      explanationText_(new AccessibleText(explanation(), this)),
      neverButton_(new PlainButton(QStringLiteral("Don't show again"), LoadColors::Level::secondary, this)) {
    // Set before any measuring, since the header font and the explanation's wrapped height both
    // derive from this widget's font.
    QFont callout = font();
    callout.setPixelSize(fontPixels);
    setFont(callout);
    setWindowTitle(header());
    neverButton_->setFont(callout);
    neverButton_->setUnderlined(true);
    connect(closeButton_, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
    connect(neverButton_, &QAbstractButton::clicked, this, [onNever = std::move(onNever)] { onNever(); });
}

QFont TwoLinesTip::headerFont() const {
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    return bold;
}

// The taller of the header text and the close button sets the row's height, so the explanation
// starts below both.
int TwoLinesTip::headerHeight() const {
    return std::max(QFontMetrics(headerFont()).height(), closeButton_->sizeHint().height());
}

QRect TwoLinesTip::explanationRect(int width) const {
    // The height of 10'000 is only generous room for wrapping; the height the text really takes is
    // read from the result.
    const QRect bounds =
        fontMetrics().boundingRect(QRect(0, 0, width, 10'000), Qt::TextWordWrap, explanation());
    return {0, headerHeight() + spacing, width, bounds.height()};
}

int TwoLinesTip::heightForWidth(int width) const {
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a header row of 16
    // and text 45 high, the text spans 22 to 66, so the button starts at 67 + 6 + 2 = 75 and its
    // own height is added to that.
    return explanationRect(width).bottom() + 1 + spacing + neverTopPadding +
           neverButton_->sizeHint().height();
}

QSize TwoLinesTip::sizeHint() const {
    return {bubbleContentWidth, heightForWidth(bubbleContentWidth)};
}

void TwoLinesTip::resizeEvent(QResizeEvent*) {
    const QSize close = closeButton_->sizeHint();
    const QFontMetrics headerMetrics(headerFont());
    // Only as wide as the header's words, but never wider than the tip.
    headerText_->setGeometry(0, 0, std::min(width(), headerMetrics.horizontalAdvance(header())),
                             headerMetrics.height());
    explanationText_->setGeometry(explanationRect(width()));
    // On the header's baseline, as far right as the row goes.
    const int closeTop = std::max(0, headerMetrics.ascent() - close.height() + 1);
    closeButton_->setGeometry(width() - close.width(), closeTop, close.width(), close.height());
    // The same sum as in heightForWidth, so at that height the button ends exactly at the tip's
    // lower edge; change both together.
    const int neverTop = explanationRect(width()).bottom() + 1 + spacing + neverTopPadding;
    neverButton_->setGeometry(QRect(QPoint(0, neverTop), neverButton_->sizeHint()));
}

void TwoLinesTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPalette& colours = palette();
    painter.setFont(headerFont());
    painter.setPen(LoadColors::foreground(colours, LoadColors::Level::primary));
    // drawText with a point places the baseline there, so the ascent puts the top of the text at
    // 0.
    painter.drawText(QPointF(0, QFontMetrics(headerFont()).ascent()), header());
    painter.setFont(font());
    painter.setPen(LoadColors::foreground(colours, LoadColors::Level::secondary));
    // Same rectangle, font and wrap flag as the measuring, or the lines could break differently
    // and overrun the button.
    painter.drawText(explanationRect(width()), Qt::TextWordWrap, explanation());
}

} // namespace sorv
