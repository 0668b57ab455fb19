#include "guitest.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QPixmap>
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

} // namespace GuiTest
