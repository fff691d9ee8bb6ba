#include "panel/PanelCursor.h"

#include <QGuiApplication>
#include <QPixmap>

namespace sorv::PanelCursor {
namespace {

struct Held {
    QCursor cursor;
    std::string owner;
};

std::optional<Held>& held() {
    static std::optional<Held> value;
    return value;
}

// QCursor is a value, so "the very same cursor" is the same shape, or the same bitmap for a custom one.
bool sameCursor(const QCursor& a, const QCursor& b) {
    if (a.shape() != b.shape()) {
        return false;
    }
    return a.shape() != Qt::BitmapCursor || a.pixmap().cacheKey() == b.pixmap().cacheKey();
}

void pop() {
    if (held()) {
        QGuiApplication::restoreOverrideCursor();
        held().reset();
    }
}

} // namespace

void show(const QCursor& cursor, const std::string& owner) {
    if (held() && held()->owner == owner && sameCursor(held()->cursor, cursor)) {
        QGuiApplication::changeOverrideCursor(cursor);
        return;
    }
    pop();
    QGuiApplication::setOverrideCursor(cursor);
    held() = Held{cursor, owner};
}

void leave(const std::string& owner) {
    if (held() && held()->owner == owner) {
        pop();
    }
}

void reset() {
    pop();
}

std::optional<std::string> owner() {
    return held() ? std::optional(held()->owner) : std::nullopt;
}

} // namespace sorv::PanelCursor
