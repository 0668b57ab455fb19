#pragma once

class QWidget;

// Sets the widget's boolean dynamic property `name` to `value` and has its
// style unpolish and polish it, so that style-sheet rules selecting on the
// property (such as [isRangeViolated="true"]) follow. A property that already
// reads as `value` leaves the widget and its style untouched. Returns `value`.
bool setBoolPropertyAndRepolish(QWidget *widget, const char *name, bool value);
