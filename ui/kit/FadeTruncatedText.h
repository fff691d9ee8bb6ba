#pragma once

#include "panel/PaintCache.h"

#include <QWidget>

#include <optional>

namespace sorv {

// One line of text that, when it does not fit, is cut at the trailing edge with its last `fadeWidth`
// points fading out instead of an ellipsis.
class FadeTruncatedText : public QWidget {
    Q_OBJECT
public:
    FadeTruncatedText(QString text, double fadeWidth, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const QColor& color);

    // Where the fade starts, as a fraction of the shown width: absent while the text overflows by no
    // more than half a point (or nothing is shown), and the text is then only clipped.
    static std::optional<double> fadeStop(double fullWidth, double shownWidth, double fadeWidth);

    double fullWidth() const;
    double shownWidth() const { return width(); }
    // The text's natural one-line size; given less width, the widget shows what fits.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    double fadeWidth_;
    std::optional<QColor> color_;
    mutable std::optional<double> fullWidth_;
    PaintCache picture_;
};

} // namespace sorv
