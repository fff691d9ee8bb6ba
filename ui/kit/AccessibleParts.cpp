/*
 * Replaces the accessibility interface of marked containers with one that lists only their exposed
 * children. Marks are dynamic properties on the widgets: one opts a container in, the other sets a
 * part aside. A factory installed with Qt reads the container's mark, and the interface it makes
 * asks for the exposed parts afresh at each query.
 */
#include "ui/kit/AccessibleParts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <vector>

namespace sorv::AccessibleParts {
namespace {

constexpr const char* decorationProperty = "sorv.accessibleDecoration";
constexpr const char* filtersProperty = "sorv.exposesOnlyShownParts";

// Children that are no widgets, such as layouts, and child windows such as dialogs are skipped.
// The rest keep the order of children(), which fixes their index.
std::vector<QWidget*> exposedParts(const QWidget* container) {
    std::vector<QWidget*> parts;
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && !widget->isWindow() && isExposed(widget)) {
            parts.push_back(widget);
        }
    }
    return parts;
}

class ShownPartsAccessible final : public QAccessibleWidget {
public:
    explicit ShownPartsAccessible(QWidget* container) : QAccessibleWidget(container) {}

    int childCount() const override { return static_cast<int>(exposedParts(widget()).size()); }

    QAccessibleInterface* child(int index) const override {
        // The list is rebuilt here, so an index taken before a part was hidden or shown may now be
        // out of range or mean another part.
        const std::vector<QWidget*> parts = exposedParts(widget());
        if (index < 0 || index >= static_cast<int>(parts.size())) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(parts[static_cast<std::size_t>(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        const std::vector<QWidget*> parts = exposedParts(widget());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i] == child->object()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* part : exposedParts(widget())) {
            // The point is in screen coordinates, hence the mapping. isVisible asks more than
            // isExposed does: a part not hidden itself is still off screen when an ancestor is
            // hidden.
            if (part->isVisible() && QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y)) {
                return QAccessible::queryAccessibleInterface(part);
            }
        }
        return nullptr;
    }
};

QAccessibleInterface* shownPartsFactory(const QString&, QObject* object) {
    // Null passes the query on to the other factories. Qt keeps an interface once it is made, so a
    // container has to be marked before assistive tools first ask for it.
    if (object == nullptr || !object->isWidgetType() || !object->property(filtersProperty).toBool()) {
        return nullptr;
    }
    return new ShownPartsAccessible(static_cast<QWidget*>(object));
}

} // namespace

void exposeOnlyShownParts(QWidget* container) {
    // The static's initialiser runs once, so the factory is installed a single time however many
    // containers are marked.
    static const bool installed = [] {
        QAccessible::installFactory(shownPartsFactory);
        return true;
    }();
    (void)installed;
    container->setProperty(filtersProperty, true);
}

void setDecoration(QWidget* part) {
    part->setProperty(decorationProperty, true);
}

bool isExposed(const QWidget* part) {
    // isHidden reads the part's own state, so parts stay exposed while only their container is
    // hidden.
    return !part->isHidden() && !part->property(decorationProperty).toBool();
}

} // namespace sorv::AccessibleParts
