/*
 * Checks a push button that stands for a QAction. It copies the action's texts and its enabled and
 * checked state when it is built, follows later changes, and passes clicks back to the action. The
 * icon is the exception: it is given to the button separately and must survive whatever the
 * action's icon becomes. Each test makes its own action and button, changes one side and reads the
 * other.
 */
#include "actionpushbutton.h"
#include "guitest.h"

#include <QAction>

#include <memory>

class TestActionPushButton : public QObject
{
    Q_OBJECT

private slots:
    void copiesTheActionAndKeepsItsIcon();
    void followsTheActionsChanges();
    void clickTriggersTheAction();
    void checkableActionStaysInStep();
    void outlivesItsAction();
};

namespace {

// A filled pixmap makes an icon that is not null, with a cacheKey() by which the tests recognise
// it.
QIcon redIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

} // namespace

void TestActionPushButton::copiesTheActionAndKeepsItsIcon()
{
    QAction action(QStringLiteral("Recall"));
    action.setStatusTip(QStringLiteral("Recall the preset"));
    action.setToolTip(QStringLiteral("Recall tip"));
    action.setCheckable(true);
    action.setChecked(true);
    // The states are set before the button exists, so they can reach it only by being copied in
    // the constructor.
    action.setEnabled(false);
    action.setIcon(QIcon());

    const QIcon icon = redIcon();
    ActionPushButton button(&action, icon);
    QCOMPARE(button.text(), QStringLiteral("Recall"));
    QCOMPARE(button.statusTip(), QStringLiteral("Recall the preset"));
    QCOMPARE(button.toolTip(), QStringLiteral("Recall tip"));
    QVERIFY(!button.isEnabled());
    QVERIFY(button.isCheckable());
    QVERIFY(button.isChecked());
    QCOMPARE(button.icon().cacheKey(), icon.cacheKey());
}

void TestActionPushButton::followsTheActionsChanges()
{
    QAction action(QStringLiteral("Sync"));
    const QIcon icon = redIcon();
    ActionPushButton button(&action, icon);
    QVERIFY(button.isEnabled());

    action.setEnabled(false);
    QVERIFY(!button.isEnabled());
    action.setText(QStringLiteral("Resync"));
    action.setToolTip(QStringLiteral("Send everything again"));
    action.setStatusTip(QStringLiteral("status"));
    action.setCheckable(true);
    action.setChecked(true);
    // Sends one more change that a button copying everything would follow to an empty icon.
    action.setIcon(QIcon());
    QCOMPARE(button.text(), QStringLiteral("Resync"));
    QCOMPARE(button.toolTip(), QStringLiteral("Send everything again"));
    QCOMPARE(button.statusTip(), QStringLiteral("status"));
    QVERIFY(button.isCheckable());
    QVERIFY(button.isChecked());
    // The icon is the button's own.
    QCOMPARE(button.icon().cacheKey(), icon.cacheKey());
}

void TestActionPushButton::clickTriggersTheAction()
{
    QAction action(QStringLiteral("Remove"));
    ActionPushButton button(&action, QIcon());
    QSignalSpy triggered(&action, &QAction::triggered);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(triggered.count(), 1);

    action.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    // Still 1: the button became disabled with its action, and a disabled button ignores clicks.
    QCOMPARE(triggered.count(), 1);
}

void TestActionPushButton::checkableActionStaysInStep()
{
    QAction action(QStringLiteral("Mute"));
    action.setCheckable(true);
    ActionPushButton button(&action, QIcon());
    // One click has to flip the state exactly once. If button and action each toggled and then
    // passed it on, they would end up where they began.
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(action.isChecked());
    QVERIFY(button.isChecked());
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(!action.isChecked());
    QVERIFY(!button.isChecked());
}

void TestActionPushButton::outlivesItsAction()
{
    auto action = std::make_unique<QAction>(QStringLiteral("Gone"));
    ActionPushButton button(action.get(), QIcon());
    // The button does not own the action. After this it keeps its last text, and a click must not
    // reach the destroyed object.
    action.reset();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(button.text(), QStringLiteral("Gone"));
}

SORVANE_GUITEST_MAIN(TestActionPushButton)
#include "tst_actionpushbutton.moc"
