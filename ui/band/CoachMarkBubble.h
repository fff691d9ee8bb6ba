#pragma once

#include <QPointer>
#include <QWidget>

namespace sorv {

// The coach mark's tip window: a frameless bubble 240 points wide with an arrow on its top edge, holding
// the tip's content 10 points inside its edges (17 at the top, below the arrow). It never takes the
// keyboard focus or activates itself, so the window it hangs from keeps both.
class CoachMarkBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int bubbleWidth = 240;
    static constexpr int contentInset = 10;
    static constexpr double arrowHeight = 7;
    static constexpr double radius = 8;

    // `parentWindow` is the window it hangs from; it is translucent when that one is.
    explicit CoachMarkBubble(QWidget* parentWindow);

    // Takes `content`, dropping the earlier one; none of its widgets will take the focus.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setArrowInset(double inset);
    double arrowInset() const { return arrowInset_; }
    // The bubble's size for its content.
    QSize fittingSize() const;
    // Light on a dark window, dark on a light one.
    void takeAppearanceOpposite(const QWidget& parentWindow);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShape();

    QPointer<QWidget> content_;
    double arrowInset_ = 20;
};

} // namespace sorv
