#pragma once

#include "panel/PaintCache.h"
#include "ui/list/ProcessRowModel.h"

#include <QAbstractButton>

#include <optional>

namespace sorv {

// One of a row's two bordered push buttons. It shows a face and reports clicks; its width is that of the
// widest of its reference words and its text, so it stays put while the text changes.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 10;
    static constexpr double labelPadding = 2;

    RowButton(QStringList referenceWords, QWidget* parent = nullptr);

    // Shows the face's text, enabled state, look and name; whether it shows at all is the row's call.
    void setFace(const RowButtonFace& face);
    const RowButtonFace& face() const { return face_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void drawFace(QPainter& painter) const;

    QStringList referenceWords_;
    RowButtonFace face_;
    // Rows move and fade often while their buttons stay the same: the measure and the face are kept.
    mutable std::optional<QSize> sizeHint_;
    PaintCache picture_;
};

} // namespace sorv
