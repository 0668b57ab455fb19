/*
 * Checks uiScaleFactor() against a table of application fonts: a row gives the factor expected at
 * 96 dpi, and the test scales it by the widget's own dpi.
 */
#include "guitest.h"
#include "uiscalefactor.h"

#include <QApplication>
#include <QWidget>

class TestUiScaleFactor : public QObject
{
    Q_OBJECT

private slots:
    // The application font is shared by the whole process, so the one saved when the test object
    // was built is put back after each row.
    void cleanup() { QApplication::setFont(m_font); }
    void followsFontAndDpi_data();
    void followsFontAndDpi();

private:
    const QFont m_font = QApplication::font();
};

void TestUiScaleFactor::followsFontAndDpi_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<double>("fontFactor"); // the factor at 96 dpi

    QFont reference;
    reference.setPointSizeF(8.25);
    QFont larger;
    larger.setPointSizeF(16.5);
    QFont common;
    common.setPointSizeF(11);
    QFont pixels; // 11 px at 96 dpi are 8.25 pt
    pixels.setPixelSize(11);
    QTest::newRow("8.25 pt: 1") << reference << 1.0;
    QTest::newRow("16.5 pt: 2") << larger << 2.0;
    QTest::newRow("11 pt") << common << 11 / 8.25;
    QTest::newRow("font given in pixels") << pixels << 1.0;
}

void TestUiScaleFactor::followsFontAndDpi()
{
    QFETCH(QFont, font);
    QFETCH(double, fontFactor);

    QApplication::setFont(font);
    QWidget widget;
    // At 144 dpi, for example, the 16.5 pt row expects 1.5 * 2 = 3.
    QCOMPARE(uiScaleFactor(&widget), widget.logicalDpiX() / 96.0 * fontFactor);
}

SORVANE_GUITEST_MAIN(TestUiScaleFactor)

#include "tst_uiscalefactor.moc"
