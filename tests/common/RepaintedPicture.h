#pragma once

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

namespace sorv::test {

// What the shown `window` holds in `area` once the repaints waiting for it are done: only what changed
// was painted again, so comparing it with the same after `window->update()` shows a repaint that missed
// something. Empty when the window is not drawn into an image.
inline QImage repaintedPicture(QWidget& window, const QRect& area) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const QPaintDevice* store = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
    return store != nullptr && store->devType() == QInternal::Image
               ? static_cast<const QImage*>(store)->copy(area)
               : QImage();
}

} // namespace sorv::test
