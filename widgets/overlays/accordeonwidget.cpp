#include "accordeonwidget.h"

#include <QPushButton>
#include <QVBoxLayout>

AccordeonWidgetItem::AccordeonWidgetItem(QWidget *content, const QString &title, AccordeonWidget *accordion)
    : QWidget(accordion)
    , m_header(new QPushButton(title, this))
    , m_content(content)
    , m_accordion(accordion)
{
    m_header->setCheckable(true);
    m_header->setChecked(true);
    m_header->setStyleSheet(QStringLiteral("QPushButton {\tborder-radius: 2;\tborder: 1px solid #aaa;\t"
                                           "background-color: #ccc;\ttext-align: left;\tpadding: 3px;}"
                                           "QPushButton:checked { background-color: #fdfdfd; }"));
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
