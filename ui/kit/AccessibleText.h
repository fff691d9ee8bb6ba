#pragma once

#include <QString>
#include <QWidget>

namespace sorv {

// What assistive tools read of a text that its container paints itself: static text of that name. It lies
// where the text is drawn, so that a review of the screen by position meets it there, draws nothing and
// lets the pointer through. The container keeps it on the text's place, and hidden while the text is not
// there to read.
class AccessibleText : public QWidget {
    Q_OBJECT
public:
    AccessibleText(const QString& text, QWidget* container);

    void setText(const QString& text);
    QString text() const { return accessibleName(); }
};

} // namespace sorv
