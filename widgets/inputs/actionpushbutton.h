#pragma once

#include <QPointer>
#include <QPushButton>

class QAction;

// A push button that mirrors a QAction (text, tips, enabled, checkable and
// checked state, followed on every change of the action) and triggers it when
// clicked. The action is not owned; the button keeps its own icon.
class ActionPushButton : public QPushButton
{
    Q_OBJECT

public:
    ActionPushButton(QAction *action, const QIcon &icon, QWidget *parent = nullptr);

private slots:
    void updateStateFromAction();

private:
    QPointer<QAction> m_action;
};
