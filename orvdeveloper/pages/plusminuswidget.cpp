#include "plusminuswidget.h"

#include "orvdeveloperresources.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

// Q_INIT_RESOURCE declares the resource's init function in the enclosing
// scope, so it is called from outside any namespace. The minus icon belongs
// to the table icons of the preset binding's layer, which register
// themselves only with a table delegate.
static int registerTableIcons()
{
    Q_INIT_RESOURCE(tableicons);
    return 0;
}

PlusMinusWidget::PlusMinusWidget(QWidget *parent)
    : QWidget(parent)
    , m_minusButton(new QPushButton)
    , m_plusButton(new QPushButton)
{
    static const int registered = registerTableIcons();
    Q_UNUSED(registered)
    initOrvDeveloperResources();

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PlusMinusWidget"));
    setWindowTitle(tr("Form"));
    resize(58, 24);

    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_minusButton->setObjectName(QStringLiteral("minusButton"));
    m_minusButton->setFlat(true);
    m_minusButton->setIcon(QIcon(QStringLiteral(":/zev_icons/remove_icon")));
    layout->addWidget(m_minusButton);

    m_plusButton->setObjectName(QStringLiteral("plusButton"));
    m_plusButton->setFlat(true);
    m_plusButton->setIcon(QIcon(QStringLiteral("://resources/mono/plus32.png")));
    layout->addWidget(m_plusButton);

    connect(m_minusButton, &QPushButton::clicked, this, &PlusMinusWidget::minusClicked);
    connect(m_plusButton, &QPushButton::clicked, this, &PlusMinusWidget::plusClicked);
}

PlusMinusWidget::~PlusMinusWidget() = default;

void PlusMinusWidget::setPlusEnabled(bool enabled)
{
    m_plusButton->setEnabled(enabled);
}

void PlusMinusWidget::setMinusEnabled(bool enabled)
{
    m_minusButton->setEnabled(enabled);
}
