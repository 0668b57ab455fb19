#pragma once

#include <QString>
#include <QtTest>

class QWidget;

// Shared set-up of the GUI tests: an offscreen QApplication with high-DPI
// scaling off, 96 dpi, the C locale, the Fusion style and DejaVu Sans, so that
// pictures and texts come out the same on every machine.
namespace GuiTest {

// Before the QApplication exists: attributes that must be set first.
void prepareApplication();
// After the QApplication exists: locale, style and font.
void configureApplication();

// Writes widget->grab() as PNG to <build>/screenshots/<name>.png and returns
// the path written; empty (with a warning) when the file cannot be written.
QString saveScreenshot(QWidget *widget, const QString &name);

// Shows the window, activates it and waits until it is active, so that
// keyboard focus behaves as on a desktop. False when it never became active.
bool showActive(QWidget *window);

// A process keeps the screen resolution it started with. Where this one's
// differs from dpi, runs the current row of the current test function in a
// child process on a screen of dpi (QT_FONT_DPI), sets *failure to what went
// wrong there (empty when the row ran and passed) and returns true: the test
// returns after checking *failure. False where this process has dpi already.
bool ranAtResolution(int dpi, QString *failure);

} // namespace GuiTest

// Replaces QTEST_MAIN for GUI tests.
#define SORVANE_GUITEST_MAIN(TestObject)            \
    int main(int argc, char *argv[])                \
    {                                               \
        GuiTest::prepareApplication();              \
        QApplication app(argc, argv);               \
        GuiTest::configureApplication();            \
        TestObject tc;                              \
        QTEST_SET_MAIN_SOURCE_PATH                  \
        return QTest::qExec(&tc, argc, argv);       \
    }
