#pragma once

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <cstddef>
#include <unordered_map>

namespace sorv::bench {

// Counts the paint events each widget class receives and the repaints of windows, to show what a tick
// makes the panel redraw: a pointer per class, names only at the end. Installed on the application it sees
// every event, so it counts outside timed spans.
class PaintCounter final : public QObject {
public:
    std::unordered_map<const QMetaObject*, std::size_t> byClass;
    std::size_t frames = 0;

    std::size_t paints() const {
        std::size_t all = 0;
        for (const auto& [type, count] : byClass) {
            all += count;
        }
        return all;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++byClass[watched->metaObject()];
        } else if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
                   static_cast<QWidget*>(watched)->isWindow()) {
            ++frames;
        }
        return false;
    }
};

} // namespace sorv::bench
