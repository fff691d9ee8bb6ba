/*
 * Draws one metric's load as two fills on a track with a thumb for the limit, and turns mouse and
 * accessibility input into calls on a ThresholdDrag. Figures enter through setLoad, which sets
 * targets; two animations move the shown shares and the zone colour towards them, and paintEvent
 * draws whatever is shown at that moment. The limit is not stored here but read from the host when
 * the thumb is placed, so a change of it needs a repaint to become visible. Mouse positions are
 * converted from widget to track coordinates before they reach the drag.
 */
#include "ui/band/ListThresholdBar.h"

#include "panel/PanelCursor.h"
#include "ui/band/ThresholdBarGeometry.h"
#include "ui/kit/LoadColors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHashFunctions>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace sorv {
namespace {

// The bar is one accessibility element: a slider named after its metric, stepped by five, with a reset.
class ThresholdBarAccessible final : public QAccessibleWidget {
public:
    explicit ThresholdBarAccessible(ListThresholdBar* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return ThresholdBarGeometry::accessibilityLabel(bar()->accessibilityName());
        case QAccessible::Value:
            return ThresholdBarGeometry::accessibilityValue(bar()->threshold(), bar()->load(),
                                                            bar()->system());
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction(), resetName()}; }
    QString localizedActionDescription(const QString& name) const override {
        // The base class knows no description for the reset action, so its name, already a
        // readable phrase, serves as one.
        return name == resetName() ? name : QAccessibleWidget::localizedActionDescription(name);
    }
    // Names are matched against the same functions that actionNames() lists, so the reset name,
    // which is built from the default value, has to come from resetName() in both places.
    void doAction(const QString& name) override {
        if (name == increaseAction()) {
            bar()->drag().increment();
        } else if (name == decreaseAction()) {
            bar()->drag().decrement();
        } else if (name == resetName()) {
            bar()->resetToDefault();
        } else {
            return;
        }
        // The drag changes the limit through the host, which does not repaint the bar; an unknown
        // name has returned before this.
        bar()->update();
    }

private:
    // The cast holds because the constructor accepts nothing but a ListThresholdBar.
    ListThresholdBar* bar() const { return static_cast<ListThresholdBar*>(widget()); }
    QString resetName() const { return ThresholdBarGeometry::resetActionName(bar()->drag().defaultValue()); }
};

// Qt offers each installed factory the class name and the object; returning null for other classes
// lets it go on to another factory or its own defaults.
QAccessibleInterface* accessibleBar(const QString& className, QObject* object) {
    if (className == QLatin1String(ListThresholdBar::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new ThresholdBarAccessible(static_cast<ListThresholdBar*>(object));
    }
    return nullptr;
}

void installAccessibility() {
    // The initialiser of a function-local static runs once per process, so the factory is
    // installed by the first bar and later bars find it in place.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleBar);
        return true;
    }();
    (void)installed;
}

// Where a fill of `share` of the track shows: the area its picture is cut to.
QRect fillArea(const QRectF& track, double share) {
    const double width = track.width() * share;
    // The test also turns a negative or NaN width into an empty rectangle. The animation and
    // paintFill both round through this function, so the area marked as changed matches the area
    // that is painted.
    return width > 0 ? QRectF(track.left(), track.top(), width, track.height()).toRect() : QRect();
}

// The fill's leading end is rounded like the track's and its trailing edge is cut straight at `share` of
// the track: a capsule longer than any fill, kept as a picture, shows exactly that through a clip.
void paintFill(PaintCache& cache, QPainter& painter, const QRegion& dirty, QSize size, const QRectF& track,
               double share, const QColor& color) {
    const QRect shown = fillArea(track, share);
    if (shown.isEmpty()) {
        return;
    }
    // The share is left out of the key on purpose: it changes at every animation frame, while the
    // picture depends on the colour and the track alone and the clip does the rest.
    const std::size_t key =
        qHashMulti(0, color.rgba(), track.left(), track.top(), track.width(), track.height());
    cache.paint(painter, dirty & shown, size, key, [&](QPainter& fill) {
        fill.setRenderHint(QPainter::Antialiasing);
        fill.setPen(Qt::NoPen);
        fill.setBrush(color);
        const double radius = track.height() / 2;
        // The extra length keeps the far rounding out of sight even for a full bar: with a track
        // 100 wide and 4 high the capsule is 104 wide, its far end starts to curve at 102, and the
        // clip ends at 100.
        fill.drawRoundedRect(
            QRectF(track.left(), track.top(), track.width() + track.height(), track.height()), radius,
            radius);
    });
}

// Mixes each channel linearly, alpha included: 0.2 towards 0.6 at t = 0.5 gives 0.4. At 0 the
// result is `from`, at 1 it is `to`.
QColor blend(const QColor& from, const QColor& to, double t) {
    const auto mix = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    QColor out;
    out.setRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                mix(from.alphaF(), to.alphaF()));
    return out;
}

} // namespace

// `host` is copied into host_ before it is moved into drag_. That relies on host_ being declared
// before drag_ in the class, since members are initialised in declaration order; swapped, host_
// would copy an emptied host and threshold() would fail.
ListThresholdBar::ListThresholdBar(QString accessibilityName, ThresholdDrag::Host host,
                                   ValueFlash& showsValue, double defaultValue, Style style, QWidget* parent)
    : QWidget(parent), accessibilityName_(std::move(accessibilityName)), host_(host),
      drag_(std::move(host), showsValue, defaultValue), style_(style),
      fillAnimation_(new QVariantAnimation(this)), zoneAnimation_(new QVariantAnimation(this)) {
    installAccessibility();
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change as the pointer hovers over the thumb.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(static_cast<int>(std::ceil(style_.thumbHeight)));

    fillAnimation_->setDuration(loadAnimationMs);
    fillAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    fillAnimation_->setStartValue(0.0);
    fillAnimation_->setEndValue(1.0);
    // Both fills run on one 0 to 1 progress value, each between its own start and target, so they
    // begin and finish together.
    connect(fillAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        const double load = loadFrom_ + (loadTo_ - loadFrom_) * t;
        const double bright = brightFrom_ + (brightTo_ - brightFrom_) * t;
        // Only the pixels a fill's edge crossed change; the slow ends of the easing often cross none.
        const QRectF track = trackRect();
        // The exclusive-or of the old and new areas leaves the strip between the two edges: going
        // from 50 to 52 pixels marks 2 pixels, whether the fill grows or shrinks. It has to be
        // taken before the shown shares are overwritten below.
        const QRegion changed = QRegion(fillArea(track, shownLoad_)).xored(fillArea(track, load)) +
                                QRegion(fillArea(track, shownBright_)).xored(fillArea(track, bright));
        shownLoad_ = load;
        shownBright_ = bright;
        if (!changed.isEmpty()) {
            update(changed);
        }
    });
    zoneAnimation_->setDuration(zoneAnimationMs);
    zoneAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    zoneAnimation_->setStartValue(0.0);
    zoneAnimation_->setEndValue(1.0);
    connect(zoneAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        zoneBlend_ = value.toDouble();
        update();
    });
}

ListThresholdBar::~ListThresholdBar() {
    PanelCursor::leave(cursorOwner());
}

std::string ListThresholdBar::cursorOwner() const {
    // The name is the only thing that tells owners apart, so two bars of the same name would share
    // one claim on the cursor.
    return "bar-" + accessibilityName_.toStdString();
}

int ListThresholdBar::overhang() const {
    return static_cast<int>(std::ceil(style_.thumbWidth / 2));
}

// Widens the track by the overhang on both sides and centres the bar's fixed height on it. With
// the default style, a track at x 200, 122 wide and 20 high, gives a widget at x 196, 130 wide and
// 16 high, set 2 pixels lower than the track.
void ListThresholdBar::setTrackGeometry(const QRect& track) {
    setGeometry(track.x() - overhang(), track.y() + (track.height() - height()) / 2,
                track.width() + 2 * overhang(), height());
}

double ListThresholdBar::trackWidth() const {
    // A widget narrower than its two overhangs has a track of zero width, not a negative one.
    return std::max(0, width() - 2 * overhang());
}

QRectF ListThresholdBar::trackRect() const {
    return {static_cast<double>(overhang()), (height() - style_.trackHeight) / 2, trackWidth(),
            style_.trackHeight};
}

double ListThresholdBar::thumbPosition() const {
    // The loads are passed as zero because only the thumb's position is taken from the result.
    return ThresholdBarGeometry::fills(trackWidth(), 0, 0, threshold()).thumbPosition;
}

QRectF ListThresholdBar::thumbRect() const {
    return {overhang() + thumbPosition() - style_.thumbWidth / 2, (height() - style_.thumbHeight) / 2,
            style_.thumbWidth, style_.thumbHeight};
}

QSize ListThresholdBar::sizeHint() const {
    return {122 + 2 * overhang(), static_cast<int>(std::ceil(style_.thumbHeight))};
}

void ListThresholdBar::setLoad(double load, double system, LoadZone zone) {
    // Measuring against a width of 1 yields the fills as shares of the track, so a resize needs no
    // new targets.
    const auto target = ThresholdBarGeometry::fills(1, load, system, 0);
    load_ = load;
    system_ = system;
    // The new figures are compared with the targets, not with what is shown, so repeating the same
    // reading during an animation does not restart it. A new target starts from the shares shown
    // now, which keeps an interrupted fill from jumping.
    if (target.loadWidth != loadTo_ || target.brightWidth != brightTo_) {
        loadFrom_ = shownLoad_;
        brightFrom_ = shownBright_;
        loadTo_ = target.loadWidth;
        brightTo_ = target.brightWidth;
        fillAnimation_->stop();
        fillAnimation_->start();
    }
    if (zone != zone_) {
        zoneFrom_ = zone_;
        zone_ = zone;
        zoneBlend_ = 0;
        zoneAnimation_->stop();
        zoneAnimation_->start();
    }
    // Needed even when neither animation starts: the limit may have moved in the host, and the
    // thumb is placed only while painting.
    update();
}

void ListThresholdBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRegion& dirty = event->region();
    const QPalette& colours = palette();
    const QRectF track = trackRect();

    // The track and both fills are pictures: the fills move at every frame of their animation, and drawing
    // their rounded shapes anew each time was most of the open panel's own painting.
    const QColor trackColour = LoadColors::foreground(colours, LoadColors::Level::quaternary);
    trackPicture_.paint(
        painter, dirty, size(),
        qHashMulti(0, trackColour.rgba(), track.left(), track.top(), track.width(), track.height()),
        [&](QPainter& picture) {
            picture.setRenderHint(QPainter::Antialiasing);
            picture.setPen(Qt::NoPen);
            picture.setBrush(trackColour);
            picture.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        });

    const QColor primary = LoadColors::foreground(colours, LoadColors::Level::primary);
    // The order matters: the bright fill goes over the faded one, and the thumb comes last, on top
    // of both.
    paintFill(loadPicture_, painter, dirty, size(), track, shownLoad_, LoadColors::withAlpha(primary, 0.3));
    const QColor zoneColour =
        blend(LoadColors::zone(colours, zoneFrom_), LoadColors::zone(colours, zone_), zoneBlend_);
    paintFill(brightPicture_, painter, dirty, size(), track, shownBright_, zoneColour);

    // A fill's frame away from the thumb leaves it as it is.
    const QRectF thumb = thumbRect();
    // The extra pixel on each side takes in the soft edge that antialiasing can leave outside the
    // thumb's rectangle.
    if (dirty.intersects(thumb.toAlignedRect().adjusted(-1, -1, 1, 1))) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary);
        painter.drawRoundedRect(thumb, 2, 2);
    }
}

void ListThresholdBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // An ignored event goes on to the parent widget, so other buttons keep working there.
        event->ignore();
        return;
    }
    // Over an overhang the converted position lies outside the track: with an overhang of 4, a
    // press at widget x 1 arrives as -3.
    drag_.press(trackX(event->position().x()), trackWidth());
    // Comes after press(), so the cursor is chosen against the limit as the press has left it.
    updateCursor(trackX(event->position().x()));
    update();
}

void ListThresholdBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Qt delivers the first click's press and release before this event, so the drag has already
    // handled a press when it gets here.
    drag_.doubleClick(trackX(event->position().x()), trackWidth());
    update();
}

void ListThresholdBar::mouseMoveEvent(QMouseEvent* event) {
    const double x = trackX(event->position().x());
    if (drag_.isDragging()) {
        drag_.move(x, trackWidth());
        update();
    }
    updateCursor(x);
}

void ListThresholdBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    drag_.release();
    update();
}

void ListThresholdBar::leaveEvent(QEvent* event) {
    PanelCursor::leave(cursorOwner());
    QWidget::leaveEvent(event);
}

void ListThresholdBar::hideEvent(QHideEvent* event) {
    // A bar hidden under the pointer gets no leave event; its cursor must not stay behind.
    PanelCursor::leave(cursorOwner());
    QWidget::hideEvent(event);
}

void ListThresholdBar::updateCursor(double x) {
    const bool overThumb =
        ThresholdBarGeometry::isOverThumb(x, thumbPosition(), style_.thumbWidth, style_.thumbHoverSlop);
    PanelCursor::show(QCursor(overThumb ? Qt::OpenHandCursor : Qt::PointingHandCursor), cursorOwner());
}

} // namespace sorv
