#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

namespace sorv {

// GNOME Shell draws the desktop itself: a click on it reaches no window and moves no focus, so an X client
// cannot tell it from no click at all. While it covers the screen, this transparent window of the desktop's
// own kind (below every other window, in no task list, never focused) takes those clicks and reports them.
// It holds a connection of its own to the X server, so that Qt's event handling is left as it is; without a
// server, or one that cannot show a transparent window, it covers nothing.
class DesktopClickCatcher : public QObject {
    Q_OBJECT
public:
    // `display` as in $DISPLAY; empty: $DISPLAY itself.
    explicit DesktopClickCatcher(const std::string& display, QObject* parent = nullptr);
    ~DesktopClickCatcher() override;
    DesktopClickCatcher(const DesktopClickCatcher&) = delete;
    DesktopClickCatcher& operator=(const DesktopClickCatcher&) = delete;

    // Maps the window over the whole screen, below everything else; `uncover` unmaps it.
    void cover();
    void uncover();
    bool isCovering() const { return covering_; }
    // The X window, none before the first `cover`; for tests.
    std::uint32_t window() const;

signals:
    // A left or right click on it.
    void clicked();

private:
    struct X11;
    void drain();

    std::unique_ptr<X11> x11_;
    bool covering_ = false;
};

} // namespace sorv
