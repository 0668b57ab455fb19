// A combo box of names keeps its width at any name length: long names are
// elided in the box, whole in its tool tip and, as far as the screen holds
// them, in its list.
#include "guitest.h"
#include "namecombobox.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>

#include <memory>

namespace {

// A name of the given length, as a measurement's file name reads: the words
// of a long description, and a number at its end that tells it from its
// neighbours.
QString nameOfLength(int length, int number)
{
    const QString words = QStringLiteral("Woofer left <b>stack</b> & horn, 1 m on axis, gated 5 ms, 1/24 octave, ");
    QString name;
    while (name.size() < length)
        name += words;
    const QString end = QStringLiteral(" take %1").arg(number);
    name.truncate(length - end.size());
    return name + end;
}

} // namespace

class TestNameComboBox : public QObject
{
    Q_OBJECT

private slots:
    void widthDoesNotFollowTheNames_data();
    void widthDoesNotFollowTheNames();
    void longNameElidedAndWholeInTheTip();
    void listShowsTheNamesWhole();
};

void TestNameComboBox::widthDoesNotFollowTheNames_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("57 characters") << 57;
    QTest::newRow("222 characters") << 222;
}

// The box asks for the same room with a long name as with a short one, also
// when it is first shown with the name in it (a plain box grows then).
void TestNameComboBox::widthDoesNotFollowTheNames()
{
    QFETCH(int, length);
    NameComboBox shortNames;
    shortNames.addItems({QStringLiteral("Woofer"), QStringLiteral("Tweeter")});
    NameComboBox longNames;
    longNames.addItems({QStringLiteral("Woofer"), nameOfLength(length, 2)});
    longNames.setCurrentIndex(1);
    longNames.show();
    QVERIFY(QTest::qWaitForWindowExposed(&longNames));
    QCOMPARE(longNames.sizeHint(), shortNames.sizeHint());
    QCOMPARE(longNames.minimumSizeHint(), shortNames.minimumSizeHint());

    // Beside it, a neighbour keeps its room in a row of fixed width.
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *box = new NameComboBox;
    box->addItem(nameOfLength(length, 3));
    auto *neighbour = new QWidget;
    neighbour->setMinimumWidth(200);
    neighbour->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(box);
    layout->addWidget(neighbour, 1);
    row.resize(400, 40);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QVERIFY2(box->width() < 200, qPrintable(QString::number(box->width())));
    QVERIFY(neighbour->width() >= 200);
}

void TestNameComboBox::longNameElidedAndWholeInTheTip()
{
    NameComboBox box;
    const QString name = nameOfLength(222, 4);
    box.addItems({QStringLiteral("Woofer"), name});
    // As wide as a layout makes it.
    box.resize(240, box.sizeHint().height());
    QVERIFY(GuiTest::showActive(&box));

    // A short name shows whole, with no tip of its own.
    QCOMPARE(box.shownText(), QStringLiteral("Woofer"));
    QHelpEvent shortTip(QEvent::ToolTip, QPoint(5, 5), box.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&box, &shortTip);
    QVERIFY(QToolTip::text().isEmpty());

    box.setCurrentIndex(1);
    const QString shown = box.shownText();
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // The beginning and the end of the name are seen.
    QVERIFY2(shown.startsWith(QStringLiteral("Woofer")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("take 4")), qPrintable(shown));
    QVERIFY(box.fontMetrics().horizontalAdvance(shown) < box.width());

    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), box.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&box, &tip);
    QTRY_VERIFY(QToolTip::isVisible());
    // Whole and as typed: the name's "<b>" is no markup.
    QCOMPARE(QToolTip::text(), QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(name.toHtmlEscaped()));
    QToolTip::hideText();
}

void TestNameComboBox::listShowsTheNamesWhole()
{
    NameComboBox box;
    const QString name = nameOfLength(57, 5);
    const QString overlong = nameOfLength(222, 6);
    box.addItems({QStringLiteral("Woofer"), name});
    box.resize(box.sizeHint());
    QVERIFY(GuiTest::showActive(&box));
    const QRect screen = box.screen()->availableGeometry();

    box.showPopup();
    QWidget *popup = box.view()->window();
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(box.view()->viewport()->width() >= box.view()->fontMetrics().horizontalAdvance(name));
    QVERIFY(screen.contains(popup->geometry()));
    box.hidePopup();

    // A name wider than the screen: the list as wide as the screen.
    box.addItem(overlong);
    box.showPopup();
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->width(), screen.width());
    QVERIFY(screen.contains(popup->geometry()));
    box.hidePopup();
}

SORVANE_GUITEST_MAIN(TestNameComboBox)
#include "tst_namecombobox.moc"
