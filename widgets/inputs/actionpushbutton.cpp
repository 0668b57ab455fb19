#include "actionpushbutton.h"

#include <QAction>

ActionPushButton::ActionPushButton(QAction *action, const QIcon &icon, QWidget *parent)
    : QPushButton(parent)
    , m_action(action)
{
    setIcon(icon);
    updateStateFromAction();
    connect(this, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, this, &ActionPushButton::updateStateFromAction);
}

void ActionPushButton::updateStateFromAction()
{
    if (!m_action)
        return;
    setText(m_action->text());
    setStatusTip(m_action->statusTip());
    setToolTip(m_action->toolTip());
    setEnabled(m_action->isEnabled());
    setCheckable(m_action->isCheckable());
    setChecked(m_action->isChecked());
}
