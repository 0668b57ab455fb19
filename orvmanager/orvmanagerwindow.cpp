/*
 * Sets up the start window and handles the messages passed to it. ApplicationMessage::parse sorts
 * a message into a kind, which either brings the window forward, goes on to openFile with the
 * path, or ends in a warning.
 */
#include "orvmanagerwindow.h"

#include "applicationmessage.h"
#include "prompter.h"
#include "uiscalefactor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

OrvManagerWindow::OrvManagerWindow(ORVDeviceConfigRepo *registry, int flashSizeMbit,
                                   const QHostAddress &interfaceAddress, bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_registry(registry)
    , m_flashSizeMbit(flashSizeMbit)
    , m_interfaceAddress(interfaceAddress)
    , m_developerMode(developerMode)
{
    setWindowTitle(tr("%1 Manager").arg(QCoreApplication::applicationName()));
    const double scale = uiScaleFactor(this);
    // The width is fixed while the height may grow; both follow the UI scale, so a factor of 1.5
    // gives 1050 by at least 600.
    setFixedWidth(int(700 * scale));
    setMinimumHeight(int(400 * scale));
}

OrvManagerWindow::~OrvManagerWindow() = default;

void OrvManagerWindow::processApplicationMessage(const QByteArray &message)
{
    qDebug() << "Received application message:" << message;
    const ApplicationMessage parsed = ApplicationMessage::parse(message);
    switch (parsed.kind) {
    case ApplicationMessage::Raise:
        activateWindow();
        raise();
        break;
    case ApplicationMessage::Open:
        openFile(parsed.path);
        break;
    case ApplicationMessage::NotUnderstood:
        qWarning() << "Message is not understood. Ignoring.";
        break;
    }
}

void OrvManagerWindow::openFile(const QString &path)
{
    // Activated first, so that the box appears over a window the user is looking at. Only the last
    // suffix is named: "a.tar.gz" is reported as "GZ".
    activateWindow();
    Prompter::current().critical(this, tr("Unknown Filetype"),
                                 tr("Sorry, I don't know what to do with %1-files.")
                                     .arg(QFileInfo(path).suffix().toUpper()));
}
