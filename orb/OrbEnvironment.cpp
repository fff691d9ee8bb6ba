#include "orb/OrbEnvironment.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

#include <chrono>

namespace sorv {
namespace {

// Kept on the setting view itself, so that the value lives and dies with it and a view moved elsewhere
// reads what its new ancestors set.
constexpr char clockProperty[] = "sorvOrbClock";
constexpr char layerModeProperty[] = "sorvOrbLayerMode";

// The value of the nearest view, from `view` outwards, that holds the property.
QVariant nearest(const QWidget* view, const char* property) {
    for (const QWidget* at = view; at; at = at->parentWidget()) {
        QVariant value = at->property(property);
        if (value.isValid()) {
            return value;
        }
    }
    return {};
}

void announceChange(QWidget* view) {
    QEvent event(orbEnvironmentChangeEvent());
    QCoreApplication::sendEvent(view, &event);
    for (QWidget* inside : view->findChildren<QWidget*>()) {
        QCoreApplication::sendEvent(inside, &event);
    }
}

} // namespace

std::optional<double> orbClock(const QWidget* view) {
    const QVariant value = nearest(view, clockProperty);
    return value.isValid() ? value.value<std::optional<double>>() : std::nullopt;
}

void setOrbClock(QWidget* view, std::optional<double> clock) {
    // An explicit none is stored too: it hides a fixed clock set further out.
    view->setProperty(clockProperty, QVariant::fromValue(clock));
    announceChange(view);
}

OrbLayerMode orbLayerMode(const QWidget* view) {
    const QVariant value = nearest(view, layerModeProperty);
    return value.isValid() ? value.value<OrbLayerMode>() : OrbLayerMode::full;
}

void setOrbLayerMode(QWidget* view, OrbLayerMode mode) {
    view->setProperty(layerModeProperty, QVariant::fromValue(mode));
    announceChange(view);
}

QEvent::Type orbEnvironmentChangeEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

double secondsSinceReferenceDate() {
    // 2001-01-01 00:00:00 UTC on the Unix scale.
    constexpr double referenceDate = 978307200.0;
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - referenceDate;
}

} // namespace sorv
