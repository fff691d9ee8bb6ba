/*
 * Gives assistive tools a static text node for words painted elsewhere: the widget carries the
 * text as its accessible name, and a factory supplies its interface.
 */
#include "ui/kit/AccessibleText.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace sorv {
namespace {

QAccessibleInterface* accessibleText(const QString& className, QObject* object) {
    // Any other class gets null, which leaves the query to the other factories.
    if (className == QLatin1String(AccessibleText::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StaticText);
    }
    return nullptr;
}

} // namespace

AccessibleText::AccessibleText(const QString& text, QWidget* container) : QWidget(container) {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleText);
        return true;
    }();
    (void)installed;
    // Clicks fall through to what lies beneath, and the widget takes no keyboard focus, so Tab
    // passes it by.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text);
}

void AccessibleText::setText(const QString& text) {
    // A name is announced at every assignment, so only a change is assigned.
    if (text != accessibleName()) {
        setAccessibleName(text);
    }
}

} // namespace sorv
