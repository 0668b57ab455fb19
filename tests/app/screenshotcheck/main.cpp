// The program's screenshot run with the text-fit check on every picture: the
// program itself (runSorvane), whose screenshot mode hands each window it
// renders to the check. tst_screenshotrun starts it offscreen and on an X
// server at several dpi. On standard output it names the platform, dpi,
// available screen area and font it ran with and each picture checked; on
// standard error one line per clipped text and, on a real screen (not the
// headless platform's nominal one), one per window that leaves the
// available area. The exit code is the program's, or 3 when a text was
// clipped or a window left the area.
#include "screenshotmode.h"
#include "startup.h"
#include "textfit.h"
#include "windowfit.h"

#include <QApplication>
#include <QFontInfo>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    GuiTest::TextFitCheck check;
    // Long device names elide in the table's stretching name column.
    check.allowElidedColumn(QStringLiteral("deviceTableView"), 0);
    // The embedded file browser elides long paths and names in the middle
    // by design; its columns can be widened.
    for (const char *part : {"lookInCombo", "treeView", "listView", "sidebar"})
        check.allowElided("QFileDialog", QLatin1String(part));
    QSet<QString> reported;
    bool screenNamed = false;
    ScreenshotMode::setRenderedHook([&](QWidget *widget, const QString &name) {
        if (!screenNamed) {
            screenNamed = true;
            const QFontInfo font(QApplication::font());
            const QRect area = widget->screen()->availableGeometry();
            std::printf("SCREEN platform=%s dpi=%d available=%d,%d %dx%d font=%s %dpt\n",
                        qPrintable(QApplication::platformName()), widget->logicalDpiY(), area.x(), area.y(),
                        area.width(), area.height(), qPrintable(font.family()), font.pointSize());
            std::fflush(stdout);
        }
        std::printf("PICTURE %s\n", qPrintable(name));
        std::fflush(stdout);
        // A part rendered on its own (the device table) is also part of
        // its window: each clipped text once.
        const QList<GuiTest::ClippedText> clipped = check.clippedTexts(widget);
        for (const GuiTest::ClippedText &text : clipped) {
            const QString line = text.toString();
            if (reported.contains(line))
                continue;
            reported.insert(line);
            std::fprintf(stderr, "TEXT CLIPPED in %s: %s\n", qPrintable(name), qPrintable(line));
        }
        if (widget->isWindow() && QApplication::platformName() != QLatin1String("offscreen")) {
            const QString outside = GuiTest::outsideAvailableArea(widget);
            if (!outside.isEmpty() && !reported.contains(outside)) {
                reported.insert(outside);
                std::fprintf(stderr, "WINDOW OUTSIDE SCREEN in %s: %s\n", qPrintable(name), qPrintable(outside));
            }
        }
        std::fflush(stderr);
    });
    const int exitCode = runSorvane(argc, argv);
    if (exitCode != 0)
        return exitCode;
    return reported.isEmpty() ? 0 : 3;
}
