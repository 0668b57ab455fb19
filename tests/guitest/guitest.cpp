/*
 * Gives GUI tests a uniform environment, pictures on disk, an active window and a way to run one
 * test row at another resolution. The last of these starts the test program again as a child, so
 * the same row is entered in both processes: the parent only judges the result, the child does the
 * real checks.
 */
#include "guitest.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QWidget>

namespace GuiTest {

void prepareApplication()
{
    // CTest sets the platform; a test started by hand gets the same one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
}

void configureApplication()
{
    QLocale::setDefault(QLocale::c());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(SORVANE_SCREENSHOT_DIR);
    // mkpath() also succeeds when the folder exists already.
    if (!QDir().mkpath(folder)) {
        qWarning("cannot make the screenshot folder %s", qPrintable(folder));
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget->grab().save(path, "PNG")) {
        qWarning("cannot write the screenshot %s", qPrintable(path));
        return QString();
    }
    return path;
}

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

bool ranAtResolution(int dpi, QString *failure)
{
    const char *childVariable = "SORVANE_TEST_DPI_CHILD";
    // A throwaway widget tells the dpi of this process. On a match *failure keeps whatever it
    // held.
    if (QWidget().logicalDpiY() == dpi)
        return false;
    failure->clear();
    // Set only in a child. One that still has the wrong dpi reports this instead of starting
    // another child, which would go on without end.
    if (!qEnvironmentVariableIsEmpty(childVariable)) {
        *failure = QStringLiteral("the platform ignored QT_FONT_DPI");
        return true;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
    environment.insert(QLatin1String(childVariable), QStringLiteral("1"));
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QProcess child;
    child.setProcessEnvironment(environment);
    // Error output joins the normal output and so becomes part of the failure text.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Qt Test reads function:tag as the one row to run.
    child.start(QCoreApplication::applicationFilePath(), {function + QLatin1Char(':') + tag});
    if (!child.waitForFinished(120000)) {
        *failure = QStringLiteral("the child process did not end");
        return true;
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    // The row ran (a data tag that matched nothing would pass too).
    const QRegularExpression passed(QStringLiteral("^PASS   : \\w+::%1\\(%2\\)$")
                                        .arg(QRegularExpression::escape(function), QRegularExpression::escape(tag)),
                                    QRegularExpression::MultilineOption);
    // A normal end, exit code 0 and the PASS line of this very row must all hold; for function
    // sizes and tag wide that line ends in ::sizes(wide). Otherwise the caller gets the child's
    // whole output.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !output.contains(passed))
        *failure = output;
    return true;
}

} // namespace GuiTest
