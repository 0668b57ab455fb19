/*
 * Checks the defaults of the UiStyle record and that instance() hands out the same record again.
 * Qt Test runs the slots in the order they are declared, and valuesWhenBuilt() has to come first:
 * oneInstance() writes into the shared record and puts nothing back.
 */
#include "uistyle.h"

#include <QtTest>

// The drawing style as it is built, before any start-up step writes into it.
// Kept apart from the start-up's test: the record lives as long as the process.
class TestUiStyle : public QObject
{
    Q_OBJECT

private slots:
    void valuesWhenBuilt();
    void oneInstance();
};

void TestUiStyle::valuesWhenBuilt()
{
    const UiStyle &style = UiStyle::instance();

    QCOMPARE(style.gridPen.style(), Qt::SolidLine);
    QCOMPARE(style.gridPen.width(), 1);
    QCOMPARE(style.gridPen.color(), QColor(30, 30, 30));

    QCOMPARE(style.sumPen.brush(), QBrush(Qt::white, Qt::SolidPattern));
    QCOMPARE(style.sumPen.width(), 2);
    QCOMPARE(style.sumPen.style(), Qt::SolidLine);
    QCOMPARE(style.sumPen.capStyle(), Qt::SquareCap);
    QCOMPARE(style.sumPen.joinStyle(), Qt::BevelJoin);

    QCOMPARE(style.bandPen.width(), 1);
    QCOMPARE(style.bandPen.color(), QColor::fromHsv(232, 163, 200));
    QCOMPARE(style.bandBrush.style(), Qt::SolidPattern);
    // Hue, saturation and value are those of the pen; an alpha of 50 out of 255 makes the band's
    // fill only about 20 % opaque.
    QCOMPARE(style.bandBrush.color(), QColor::fromHsv(232, 163, 200, 50));

    QCOMPARE(style.meterBackground(), QBrush(Qt::black, Qt::SolidPattern));
    QCOMPARE(style.meterLowColour(), QColor(0, 200, 0));
    QCOMPARE(style.meterMidColour(), QColor(255, 255, 0));
    QCOMPARE(style.meterHighColour(), QColor(255, 0, 0));

    QVERIFY(style.markerIcons.isEmpty());
    QCOMPARE(style.markerIconSize(), 14);
    QCOMPARE(style.markerSize(), 14);
}

void TestUiStyle::oneInstance()
{
    UiStyle &style = UiStyle::instance();
    // Addresses are compared, since two separate records with equal values would pass a comparison
    // by value.
    QCOMPARE(&UiStyle::instance(), &style);
    style.setMarkerSize(30);
    style.setMeterBackground(QBrush(Qt::blue));
    QCOMPARE(UiStyle::instance().markerSize(), 30);
    QCOMPARE(UiStyle::instance().meterBackground(), QBrush(Qt::blue));
}

QTEST_GUILESS_MAIN(TestUiStyle)
#include "tst_uistyle.moc"
