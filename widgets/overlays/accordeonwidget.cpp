#include "accordeonwidget.h"

#include "stylecolours.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The headers in the program's dark colours, with their own text colour so
// that they read the same under any sheet around them: an open section's
// header is a lighter bar with its title bright and bold, underlined in
// amber where its content begins; a closed one is a bar shading into the
// window, its title dimmer.
QString headerStyleSheet()
{
    return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 2px; color: %3; text-align: left;"
                          " padding: 3px; background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1,"
                          " stop: 1 %2); }"
                          "QPushButton:hover { background: %1; }"
                          "QPushButton:checked { background: %1; color: %4; font-weight: bold;"
                          " border-bottom: 2px solid %5; }")
        .arg(QColor(complementDark).name(), QColor(complementBlack).name(), QColor(complementBright).name(),
             QColor(alt1White).name(), QColor(baseDark).name());
}

} // namespace

AccordeonWidgetItem::AccordeonWidgetItem(QWidget *content, const QString &title, AccordeonWidget *accordion)
    : QWidget(accordion)
    , m_header(new QPushButton(title, this))
    , m_content(content)
    , m_accordion(accordion)
{
    m_header->setCheckable(true);
    m_header->setChecked(true);
    m_header->setStyleSheet(headerStyleSheet());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_header);
    layout->addWidget(content);

    connect(m_header, &QPushButton::toggled, this, [this](bool on) {
        m_content->setVisible(on);
        m_accordion->onItemToggled(this, on);
    });
}

AccordeonWidget::AccordeonWidget(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 7, 0, 0);
    m_layout->addStretch();
    m_layout->setSpacing(7);
}

AccordeonWidgetItem *AccordeonWidget::addItem(QWidget *content, const QString &title, int stretch)
{
    auto *item = new AccordeonWidgetItem(content, title, this);
    m_layout->insertWidget(m_layout->count() - 1, item, stretch);
    m_stretch.insert(item, stretch);
    return item;
}

void AccordeonWidget::setExpanded(QWidget *content, bool expanded)
{
    auto *item = qobject_cast<AccordeonWidgetItem *>(content ? content->parentWidget() : nullptr);
    if (!item || !m_stretch.contains(item)) {
        qWarning("AccordeonWidget::setExpanded: the widget is no section of this accordion");
        return;
    }
    item->header()->setChecked(expanded);
}

void AccordeonWidget::onItemToggled(AccordeonWidgetItem *item, bool expanded)
{
    m_layout->setStretchFactor(item, expanded ? m_stretch.value(item) : 0);
}
