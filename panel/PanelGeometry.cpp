#include "panel/PanelGeometry.h"

#include "panel/PopoverCanvas.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace sorv::PanelGeometry {
namespace {

constexpr int margin = PopoverCanvas::margin;
constexpr int autoAttachedHeight = 404;
constexpr double shortestAttachedCard = 380;

// QRect's right() and bottom() are the last pixel inside; these are the edges.
int rightEdge(const QRect& r) {
    return r.x() + r.width();
}
int bottomEdge(const QRect& r) {
    return r.y() + r.height();
}

const ScreenArea* screenOfIcon(const QRect& icon, const std::vector<ScreenArea>& screens) {
    for (const ScreenArea& screen : screens) {
        if (screen.geometry.contains(icon.center())) {
            return &screen;
        }
    }
    for (const ScreenArea& screen : screens) {
        if (screen.geometry.intersects(icon)) {
            return &screen;
        }
    }
    return nullptr;
}

// The span of a screen in its tray host's units.
QRectF trayRect(const ScreenArea& screen) {
    return {QPointF(screen.trayUnits->origin), QSizeF(screen.geometry.size()) * screen.trayUnits->scale};
}

double squaredDistanceTo(const QPointF& point, const QRectF& rect) {
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return dx * dx + dy * dy;
}

qint64 squaredDistance(const QPoint& a, const QPoint& b) {
    const QPoint d = a - b;
    return static_cast<qint64>(d.x()) * d.x() + static_cast<qint64>(d.y()) * d.y();
}

QPoint clampedTo(const QPoint& point, const QRect& r) {
    return {std::clamp(point.x(), r.left(), r.right()), std::clamp(point.y(), r.top(), r.bottom())};
}

bool allInTrayUnits(const std::vector<ScreenArea>& screens) {
    return !screens.empty() && std::all_of(screens.begin(), screens.end(), [](const ScreenArea& screen) {
        return screen.trayUnits.has_value();
    });
}

// The screens whose span in the tray's units holds the point, each span without its far edges, so that
// neighbours that meet do not share their seam.
std::vector<const ScreenArea*> screensHolding(const QPoint& point, const std::vector<ScreenArea>& screens) {
    std::vector<const ScreenArea*> holding;
    for (const ScreenArea& screen : screens) {
        const QRectF span = trayRect(screen);
        if (span.left() <= point.x() && point.x() < span.right() && span.top() <= point.y() &&
            point.y() < span.bottom()) {
            holding.push_back(&screen);
        }
    }
    return holding;
}

QPoint fromTrayUnits(const QPoint& point, const std::vector<ScreenArea>& screens,
                     const QString& activeOutput) {
    const QPointF p(point);
    const std::vector<const ScreenArea*> holding = screensHolding(point, screens);
    const auto active = std::find_if(holding.begin(), holding.end(), [&](const ScreenArea* screen) {
        return !activeOutput.isEmpty() && screen->trayUnits->output == activeOutput;
    });
    const ScreenArea* screen = active != holding.end() ? *active : nullptr;
    if (screen == nullptr && !holding.empty()) {
        screen = holding.front();
    }
    if (screen == nullptr) {
        screen = &*std::min_element(screens.begin(), screens.end(), [&](const auto& a, const auto& b) {
            return squaredDistanceTo(p, trayRect(a)) < squaredDistanceTo(p, trayRect(b));
        });
    }
    const TrayUnits& units = *screen->trayUnits;
    const QPointF offset = (p - QPointF(units.origin)) / units.scale;
    const QPoint place = screen->geometry.topLeft() + QPoint(static_cast<int>(std::lround(offset.x())),
                                                             static_cast<int>(std::lround(offset.y())));
    return clampedTo(place, screen->geometry);
}

} // namespace

int attachedHeight(const std::optional<double>& userHeight, double contentHeight) {
    if (contentHeight > 0) {
        return static_cast<int>(std::lround(detachedHeight(contentHeight)));
    }
    if (!userHeight) {
        return autoAttachedHeight;
    }
    return static_cast<int>(std::lround(std::max(*userHeight, shortestAttachedCard))) + 2 * margin;
}

double detachedHeight(double contentHeight) {
    return contentHeight > largestDetachedCard ? largestHeight : contentHeight + 2 * margin;
}

QRectF cardRect(const QRect& panelFrame, double contentHeight, bool above) {
    const double top = above ? bottomEdge(panelFrame) - margin - contentHeight : panelFrame.y() + margin;
    return {static_cast<double>(panelFrame.x() + margin), top,
            static_cast<double>(panelFrame.width() - 2 * margin), contentHeight};
}

std::vector<ScreenArea> desktopScreens() {
    std::vector<ScreenArea> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        areas.push_back({primary->geometry(), primary->availableGeometry(), primary->devicePixelRatio()});
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            areas.push_back({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
        }
    }
    return areas;
}

bool needsActiveOutput(const QPoint& point, const std::vector<ScreenArea>& screens) {
    return allInTrayUnits(screens) && screensHolding(point, screens).size() > 1;
}

QPoint ontoScreen(const QPoint& point, const std::vector<ScreenArea>& screens, const QString& activeOutput) {
    if (allInTrayUnits(screens)) {
        return fromTrayUnits(point, screens, activeOutput);
    }
    const auto onAScreen = [&](const QPoint& p) {
        return std::any_of(screens.begin(), screens.end(),
                           [&](const ScreenArea& screen) { return screen.geometry.contains(p); });
    };
    if (screens.empty() || onAScreen(point)) {
        return point;
    }
    // A screen's own factor is Qt's: wherever Qt scales (from Xft.dpi or QT_SCALE_FACTOR), it turns the X
    // server's pixels, which a host counting in device pixels sends, into the points the panel is placed
    // in. Where the compositor scales X11 applications itself (XWayland under KDE Plasma by default), the X
    // screen already counts in logical pixels, Qt's factor is 1 and the compositor's own is out of an X
    // client's sight: the usual ones stand in for it.
    std::vector<double> factors;
    for (const ScreenArea& screen : screens) {
        factors.push_back(screen.scale);
    }
    factors.insert(factors.end(), {2.0, 1.5, 1.25});
    // The icon sits in a panel: a division that lands in a panel's strip, outside the usable area, is the
    // one that undid the scale, though halving a point scaled by 1.5 also lands on the screen, mid-way.
    const auto inAPanel = [&](const QPoint& p) {
        return std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& screen) {
            return screen.geometry.contains(p) && !screen.available.contains(p);
        });
    };
    std::optional<QPoint> firstOnAScreen;
    for (const double factor : factors) {
        if (factor <= 1) {
            continue;
        }
        const QPoint divided(static_cast<int>(std::lround(point.x() / factor)),
                             static_cast<int>(std::lround(point.y() / factor)));
        if (inAPanel(divided)) {
            return divided;
        }
        if (!firstOnAScreen && onAScreen(divided)) {
            firstOnAScreen = divided;
        }
    }
    if (firstOnAScreen) {
        return *firstOnAScreen;
    }
    const auto nearest = std::min_element(screens.begin(), screens.end(), [&](const auto& a, const auto& b) {
        return squaredDistance(point, clampedTo(point, a.geometry)) <
               squaredDistance(point, clampedTo(point, b.geometry));
    });
    return clampedTo(point, nearest->geometry);
}

QRect iconFrame(const QRect& trayGeometry, const std::optional<QPoint>& pointerAtClick,
                const std::vector<ScreenArea>& screens) {
    if (!trayGeometry.isEmpty()) {
        return trayGeometry;
    }
    if (!pointerAtClick) {
        return {};
    }
    const QPoint& p = *pointerAtClick;
    for (const ScreenArea& screen : screens) {
        if (!screen.geometry.contains(p)) {
            continue;
        }
        const QRect& v = screen.available;
        if (p.y() < v.y()) {
            return {p.x(), screen.geometry.y(), 1, v.y() - screen.geometry.y()};
        }
        if (p.y() >= bottomEdge(v)) {
            return {p.x(), bottomEdge(v), 1, bottomEdge(screen.geometry) - bottomEdge(v)};
        }
        break;
    }
    return {p, QSize(1, 1)};
}

bool opensAbove(const QRect& iconFrame, const std::vector<ScreenArea>& screens) {
    const ScreenArea* screen = iconFrame.isEmpty() ? nullptr : screenOfIcon(iconFrame, screens);
    if (screen == nullptr) {
        return false;
    }
    const QRect& v = screen->available;
    // Doubled, so that halves need no rounding.
    return 2 * iconFrame.y() + iconFrame.height() > 2 * v.y() + v.height();
}

TipRoom tipRoom(const QRect& iconFrame, const std::vector<ScreenArea>& screens, const QRect& panelFrame,
                bool above) {
    const ScreenArea* iconScreen = iconFrame.isEmpty() ? nullptr : screenOfIcon(iconFrame, screens);
    const ScreenArea* screen = iconScreen != nullptr ? iconScreen : screenOfIcon(panelFrame, screens);
    if (screen == nullptr && !screens.empty()) {
        screen = &screens.front();
    }
    if (screen == nullptr) {
        return {QRect(), above};
    }
    QRect area = screen->available;
    if (iconScreen != nullptr) {
        if (opensAbove(iconFrame, screens)) {
            area.setBottom(std::min(area.bottom(), iconFrame.top() - 1));
        } else {
            area.setTop(std::max(area.top(), bottomEdge(iconFrame)));
        }
    }
    return {area, above};
}

std::optional<QPoint> anchorOrigin(const QRect& iconFrame, const std::vector<ScreenArea>& screens,
                                   const QSize& size) {
    const ScreenArea* iconScreen = iconFrame.isEmpty() ? nullptr : screenOfIcon(iconFrame, screens);
    const ScreenArea* screen =
        iconScreen != nullptr ? iconScreen : (screens.empty() ? nullptr : &screens.front());
    if (screen == nullptr) {
        return std::nullopt;
    }
    const QRect& v = screen->available;
    const int w = size.width();
    const int h = size.height();
    if (iconScreen == nullptr) {
        return QPoint(rightEdge(v) - w - 8 + margin, v.y() + 4 - margin);
    }
    const int x = std::max(std::min(rightEdge(iconFrame) + 34 - w + margin, rightEdge(v) - w - 2 + margin),
                           v.x() + 4 - margin);
    if (opensAbove(iconFrame, screens)) {
        // A panel taller than the area gives up its bottom rather than reach above the area's top.
        return QPoint(x, std::max(iconFrame.y() + margin - h, v.y()));
    }
    // A panel taller than the area gives up its top rather than reach below the area's bottom.
    const int y = std::min(bottomEdge(iconFrame) - margin, bottomEdge(v) - h);
    return QPoint(x, y);
}

} // namespace sorv::PanelGeometry
