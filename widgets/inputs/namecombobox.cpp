#include "namecombobox.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

NameComboBox::NameComboBox(QWidget *parent)
    : CautiousComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(shownCharacters);
    view()->setTextElideMode(Qt::ElideMiddle);
}

int NameComboBox::textRoom(const QStyleOptionComboBox &option) const
{
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style draws the label one pixel in from either side of the field,
    // and an icon with a gap of 4 pixels before it.
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    return qMax(0, room);
}

QString NameComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, textRoom(option));
}

void NameComboBox::paintEvent(QPaintEvent *)
{
    // As QComboBox paints itself, with the name elided to the field.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.brush(QPalette::ButtonText).color().lighter());
        option.currentText = placeholderText();
    }
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, textRoom(option));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool NameComboBox::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != currentText()) {
        // Escaped, so that a name is shown as typed ("<b>" and all), and as
        // rich text, which the tip wraps where a name has blanks.
        const QString tip =
            QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(currentText().toHtmlEscaped());
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
    return CautiousComboBox::event(event);
}

void NameComboBox::showPopup()
{
    CautiousComboBox::showPopup();
    // The toolkit opens the list as wide as the box; names are read whole
    // there as far as the screen holds them.
    QWidget *popup = view()->window();
    if (popup == window())
        return;
    const int frame = popup->width() - view()->viewport()->width();
    const int needed = view()->sizeHintForColumn(modelColumn()) + frame;
    if (needed <= popup->width())
        return;
    const QRect screen = this->screen()->availableGeometry();
    QRect geometry = popup->geometry();
    geometry.setWidth(qMin(needed, screen.width()));
    if (geometry.right() > screen.right())
        geometry.moveRight(screen.right());
    if (geometry.left() < screen.left())
        geometry.moveLeft(screen.left());
    popup->setGeometry(geometry);
}
