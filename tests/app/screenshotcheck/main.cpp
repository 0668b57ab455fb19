// The program's screenshot run with the text-fit check on every picture: the
// program itself (runSorvane), whose screenshot mode hands each window it
// renders to the check. tst_screenshotrun starts it offscreen and on an X
// server at several dpi. On standard output it names the platform, dpi and
// font it ran with and each picture checked; on standard error one line per
// clipped text. The exit code is the program's, or 3 when a text was clipped.
#include "screenshotmode.h"
#include "startup.h"
#include "textfit.h"

#include <QApplication>
#include <QFontInfo>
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
            std::printf("SCREEN platform=%s dpi=%d font=%s %dpt\n", qPrintable(QApplication::platformName()),
                        widget->logicalDpiY(), qPrintable(font.family()), font.pointSize());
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
        std::fflush(stderr);
    });
    const int exitCode = runSorvane(argc, argv);
    if (exitCode != 0)
        return exitCode;
    return reported.isEmpty() ? 0 : 3;
}
