#pragma once

#include "ui/kit/LoadColors.h"

#include <QAbstractButton>

namespace sorv {

// A button that is only its text, in one level of the foreground colour, without a bezel; optionally
// underlined. It never takes the keyboard focus.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainButton(const QString& text, LoadColors::Level level, QWidget* parent = nullptr);

    void setUnderlined(bool underlined);
    QSize sizeHint() const override;
    // The text's baseline, from the button's top.
    int baseline() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    LoadColors::Level level_;
};

} // namespace sorv
