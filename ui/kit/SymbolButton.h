#pragma once

#include "ui/kit/LoadColors.h"
#include "ui/kit/Symbols.h"

#include <QAbstractButton>

namespace sorv {

// A plain button that shows one glyph and no bezel; it never takes the keyboard focus, so a click on it
// leaves the text cursor where it is.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(Symbols::Symbol symbol, double glyphSize, LoadColors::Level level, double weight,
                 const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbols::Symbol symbol_;
    double glyphSize_;
    LoadColors::Level level_;
    double weight_;
};

} // namespace sorv
