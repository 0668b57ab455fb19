// The plus/minus pair of the configuration pages: its form, the signals of
// its buttons, and enabled states that only the owner changes.
#include "guitest.h"
#include "plusminuswidget.h"
#include "stylesheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>

// Drives a PlusMinusWidget through its public accessors and setters and checks what its owner
// sees: layout, icons, signals and enabled states. Qt Test runs the private slots one by one, and
// each builds its own widgets, so no state passes between them and their order does not matter.
// Clicks are simulated on the real buttons, and signal spies on the widget count what comes out.
class TestPlusMinusWidget : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void clicks_data();
    void clicks();
    void enabledStatesStay();
    void picture();
};

void TestPlusMinusWidget::form()
{
    PlusMinusWidget widget;
    QCOMPARE(widget.objectName(), QStringLiteral("PlusMinusWidget"));
    QCOMPARE(widget.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(widget.size(), QSize(58, 24));
    auto *layout = qobject_cast<QHBoxLayout *>(widget.layout());
    // A failed QVERIFY leaves the function, so a null layout is not dereferenced below.
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(layout->spacing(), 0);
    // A default QMargins is zero on all sides; with the zero spacing, the buttons fill the form
    // without gaps.
    QCOMPARE(layout->contentsMargins(), QMargins());
    QCOMPARE(layout->itemAt(0)->widget(), widget.minusButton());
    QCOMPARE(layout->itemAt(1)->widget(), widget.plusButton());
    for (QPushButton *button : {widget.minusButton(), widget.plusButton()}) {
        QVERIFY(button->isFlat());
        QCOMPARE(button->text(), QString());
        QVERIFY(!button->icon().isNull());
    }
    QCOMPARE(widget.minusButton()->objectName(), QStringLiteral("minusButton"));
    QCOMPARE(widget.plusButton()->objectName(), QStringLiteral("plusButton"));
    // The two pictures are the resources named for them, and they differ.
    const QImage minus = QPixmap(QStringLiteral(":/zev_icons/remove_icon")).toImage();
    const QImage plus = QPixmap(QStringLiteral("://resources/mono/plus32.png")).toImage();
    QVERIFY(!minus.isNull());
    // A picture that failed to load has size 0 x 0, so this also catches a missing resource.
    QCOMPARE(plus.size(), QSize(32, 32));
    // Asking for the picture's own size avoids scaling, and the format is converted because QImage
    // equality also compares formats.
    QCOMPARE(widget.minusButton()->icon().pixmap(minus.size()).toImage().convertToFormat(minus.format()), minus);
    QCOMPARE(widget.plusButton()->icon().pixmap(plus.size()).toImage().convertToFormat(plus.format()), plus);

    PlusMinusWidget named;
    named.setObjectName(QStringLiteral("outputButtons"));
    QCOMPARE(named.objectName(), QStringLiteral("outputButtons"));
}

// Qt Test pairs this with clicks() by the _data suffix and runs that once per row.
void TestPlusMinusWidget::clicks_data()
{
    QTest::addColumn<bool>("plus");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("plus") << true << true;
    QTest::newRow("minus") << false << true;
    QTest::newRow("plus, disabled") << true << false;
    QTest::newRow("minus, disabled") << false << false;
}

void TestPlusMinusWidget::clicks()
{
    QFETCH(bool, plus);
    QFETCH(bool, enabled);
    PlusMinusWidget widget;
    QVERIFY(GuiTest::showActive(&widget));
    QSignalSpy plusSpy(&widget, &PlusMinusWidget::plusClicked);
    QSignalSpy minusSpy(&widget, &PlusMinusWidget::minusClicked);
    if (plus)
        widget.setPlusEnabled(enabled);
    else
        widget.setMinusEnabled(enabled);
    QPushButton *button = plus ? widget.plusButton() : widget.minusButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // In the row "minus, disabled" both counts must be 0; in "minus", 0 here and 1 below.
    QCOMPARE(plusSpy.count(), plus && enabled ? 1 : 0);
    QCOMPARE(minusSpy.count(), !plus && enabled ? 1 : 0);
}

void TestPlusMinusWidget::enabledStatesStay()
{
    PlusMinusWidget widget;
    widget.setPlusEnabled(false);
    QVERIFY(!widget.plusButton()->isEnabled());
    QVERIFY(widget.minusButton()->isEnabled());
    // One click lands on an enabled button and one on a disabled button; neither may flip a state.
    QTest::mouseClick(widget.minusButton(), Qt::LeftButton);
    QTest::mouseClick(widget.plusButton(), Qt::LeftButton);
    QVERIFY(!widget.plusButton()->isEnabled());
    QVERIFY(widget.minusButton()->isEnabled());
    // Swapping both states shows that each setter leaves the other button alone.
    widget.setMinusEnabled(false);
    widget.setPlusEnabled(true);
    QVERIFY(widget.plusButton()->isEnabled());
    QVERIFY(!widget.minusButton()->isEnabled());
}

void TestPlusMinusWidget::picture()
{
    // In the corner of a tab widget's style, on the application's sheet.
    QWidget frame;
    frame.setStyleSheet(loadStyleSheet());
    auto *layout = new QHBoxLayout(&frame);
    auto *enabled = new PlusMinusWidget;
    auto *minusOff = new PlusMinusWidget;
    minusOff->setMinusEnabled(false);
    // addWidget() makes the pair a child of the frame, which deletes it on leaving the function.
    layout->addWidget(enabled);
    layout->addWidget(minusOff);
    QVERIFY(GuiTest::showActive(&frame));
    QVERIFY(!GuiTest::saveScreenshot(&frame, QStringLiteral("plusminuswidget")).isEmpty());
}

// The moc include below is needed because the Q_OBJECT class is defined in a source file.
SORVANE_GUITEST_MAIN(TestPlusMinusWidget)
#include "tst_plusminuswidget.moc"
