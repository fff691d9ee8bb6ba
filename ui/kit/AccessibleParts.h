#pragma once

class QWidget;

namespace sorv {

// What assistive tools meet inside a container: its shown children, less those set aside as decoration.
// A hidden part, or one that only repeats what a neighbour says, would be an empty stop for a screen
// reader; both are left out of the tree with everything inside them.
namespace AccessibleParts {

// `container` shows assistive tools only the parts that `isExposed` accepts.
void exposeOnlyShownParts(QWidget* container);
// `part` stays out of its container's accessibility tree, shown or not.
void setDecoration(QWidget* part);
bool isExposed(const QWidget* part);

} // namespace AccessibleParts

} // namespace sorv
