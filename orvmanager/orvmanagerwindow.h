#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMainWindow>

class ORVDeviceConfigRepo;

// The program's start window. This is its first form: titled, sized, and
// answering the messages of a later start; the panels, the device table and
// the shared core it owns come with their own parts.
class OrvManagerWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The registry is not owned. The flash size goes to the preset manager
    // and the interface address to the device manager once they exist;
    // until then the window keeps them.
    OrvManagerWindow(ORVDeviceConfigRepo *registry, int flashSizeMbit, const QHostAddress &interfaceAddress,
                     bool developerMode, QWidget *parent = nullptr);
    ~OrvManagerWindow() override;

    // A message of a later start (or the first start's own file): "raise"
    // activates and raises the window, "open:" and a UTF-8 path opens the
    // file; anything else is logged and ignored.
    void processApplicationMessage(const QByteArray &message);
    // No file type is opened this way yet: the window says so.
    void openFile(const QString &path);

    ORVDeviceConfigRepo *registry() const { return m_registry; }
    int flashSizeMbit() const { return m_flashSizeMbit; }
    QHostAddress interfaceAddress() const { return m_interfaceAddress; }
    bool isDeveloperMode() const { return m_developerMode; }

private:
    ORVDeviceConfigRepo *m_registry;
    int m_flashSizeMbit;
    QHostAddress m_interfaceAddress;
    bool m_developerMode;
};
