#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace sorv {

class AccessibleText;
class PlainButton;
class SymbolButton;

// The content of the tip that explains the CPU bar's two fills: a header with a close button, the
// explanation, and "Don't show again". Assistive tools read the painted header and explanation as static
// text, in that order with the buttons, and know the tip by its header (its window title).
class TwoLinesTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 6;
    static constexpr int fontPixels = 12;
    static QString header();
    static QString explanation();

    TwoLinesTip(std::function<void()> onClose, std::function<void()> onNever, QWidget* parent = nullptr);

    SymbolButton* closeButton() const { return closeButton_; }
    PlainButton* neverButton() const { return neverButton_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont headerFont() const;
    QRect explanationRect(int width) const;
    int headerHeight() const;

    // In reading order: the children's order is the order assistive tools meet them in.
    AccessibleText* headerText_;
    SymbolButton* closeButton_;
    AccessibleText* explanationText_;
    PlainButton* neverButton_;
};

} // namespace sorv
