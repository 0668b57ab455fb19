#pragma once

// Widgets that the forms of the peak and RMS limiter editors share.

#include "cautiousdoublespinbox.h"

#include <QFont>
#include <QLabel>
#include <QSpacerItem>

namespace LimiterBandForm {

// The width of the label column, so that the rows of stacked band editors
// line up.
constexpr int labelColumnWidth = 120;

// The bold "inactive" that stands in for the rows of a band switched off;
// hidden until a binding says otherwise.
inline QLabel *makeInactiveLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("inactiveLabel"));
    QFont font = label->font();
    font.setPointSize(14);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->hide();
    return label;
}

inline QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, bool labelColumnWide = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (labelColumnWide)
        label->setMinimumWidth(labelColumnWidth);
    return label;
}

inline CautiousDoubleSpinBox *makeValueBox(QWidget *parent, const char *name, int decimals, const QString &suffix)
{
    auto *box = new CautiousDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    // One write per finished entry, not one per typed digit.
    box->setKeyboardTracking(false);
    // A typed value outside the range is held at the nearer end.
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return box;
}

// The fixed-width spacer in the label column under the threshold row.
inline QSpacerItem *makeLabelColumnSpacer()
{
    return new QSpacerItem(labelColumnWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

} // namespace LimiterBandForm
