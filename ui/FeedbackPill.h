#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QUrl>

namespace sorv {

// A small green pill, "✦ Rate app", that opens its address with the desktop's handler for it. Its width
// is that of its text and never cuts it.
class FeedbackPill : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int pillHeight = 20;
    static constexpr int minWidth = 20;
    static constexpr int leadingPadding = 6;
    static constexpr int trailingPadding = 8;
    static constexpr int spacing = 4;
    static const QColor& tint();

    explicit FeedbackPill(QUrl url, QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont labelFont(QFont font);

    QUrl url_;
};

} // namespace sorv
