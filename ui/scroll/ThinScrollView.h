#pragma once

#include "support/Clock.h"
#include "ui/scroll/ElasticPull.h"
#include "ui/scroll/ScrollThumb.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>

class QVariantAnimation;

namespace sorv {

// The panel's vertical scroll area: no scroll bars of its own, a thin thumb over its trailing edge that
// shows while the user scrolls or points at it, and an elastic pull past the top, also when the content
// fits. Its content keeps at least the area's height, its own content at the top; the content's height is
// its height for the area's width (or its size hint's height), asked again whenever it calls
// `updateGeometry()`.
//
// `onOverscroll` hears the vertical origin of the visible part at every change of it and at every resize
// of the area: 0 with the content at its top, the distance scrolled when scrolled down, negative while the
// content is pulled down past its top.
class ThinScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Schedule = ScrollThumb::Schedule;
    struct Environment {
        // Runs `work` on the main thread once `delay` has passed; empty: a timer of the view.
        Schedule schedule;
        // Times the spring back; empty: the system's clock.
        const Clock* clock = nullptr;
    };

    // Scrolling that pauses this long has stopped: a pull then springs back.
    static constexpr std::chrono::milliseconds pullReleaseDelay{150};
    static constexpr std::chrono::milliseconds frameInterval{16};
    // A wheel notch scrolls this many points per line of the desktop's wheel setting.
    static constexpr double pointsPerWheelLine = 16;

    ThinScrollView(std::function<void(double y)> onOverscroll, QWidget* content, QWidget* parent = nullptr);
    ThinScrollView(std::function<void(double y)> onOverscroll, QWidget* content, Environment environment,
                   QWidget* parent = nullptr);
    ~ThinScrollView() override;

    QWidget* content() const { return content_; }
    // The origin `onOverscroll` last heard, or would hear now.
    double scrollOrigin() const { return scrolled_ - pull_.overscroll(); }
    const ScrollThumb& thumb() const { return thumb_; }
    const ElasticPull& pull() const { return pull_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    double contentHeightFor(int width) const;
    double maxScrolled() const;
    void layoutContent();
    void scrollBy(double delta);
    void armRelease();
    void releasePull();
    void scheduleFrame();
    void fadeThumb(bool visible);

    std::function<void(double)> onOverscroll_;
    QPointer<QWidget> content_;
    Environment env_;
    QWidget* overlay_;
    QVariantAnimation* fade_;
    ScrollThumb thumb_;
    ElasticPull pull_;
    // How far the content is scrolled down, within its range; the pull comes on top of it.
    double scrolled_ = 0;
    std::int64_t wheelGeneration_ = 0;
    bool frameScheduled_ = false;
    bool reported_ = false;
    double reportedOrigin_ = 0;
    QSize reportedViewport_;
};

} // namespace sorv
