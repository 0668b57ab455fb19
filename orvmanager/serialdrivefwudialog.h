#pragma once

#include "volumelister.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class OrvDeviceManager;
class QDialogButtonBox;
class QLabel;
class QTimer;
class SerialPortInfo;

// Updates a device on USB through its firmware-update drive: sends the
// command that switches the device into firmware-update mode, waits for a
// new small volume named "ORV FWU" to appear, and replaces the firmware file
// on it by the new image, which the device installs when it is rebooted.
// Made for one update, run modally by runFirmwareUpdate and destroyed.
//
// While it polls for the volume the dialog cannot be closed (the button box
// is disabled, and Escape and the title bar's close are ignored): the device
// is in the middle of its update.
class SerialDriveFwuDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int defaultPollInterval = 50; // ms
    static constexpr int pollCount = 200;
    // A volume of this size or more is no device's update drive.
    static constexpr qint64 maximumDriveSize = 500000;

    explicit SerialDriveFwuDialog(QWidget *parent = nullptr);
    ~SerialDriveFwuDialog() override;

    // Lists the volumes from now on (not owned); the system's volumes unless
    // set.
    void setVolumeLister(VolumeLister *lister);
    // Tests shorten the poll interval; 50 ms unless set.
    void setPollInterval(int ms);

    // Checks the plain firmware image at `path`, switches the device on the
    // port into firmware-update mode through the device manager's serial
    // exchanger and shows the dialog modally until the user closes it. True
    // when the update was started (whatever its outcome), false when a check
    // stopped it before.
    bool runFirmwareUpdate(const QString &path, const SerialPortInfo &port, OrvDeviceManager *deviceManager);

    // One look at the mounted volumes; called by the poll timer.
    void pollVolumes();

    QLabel *label() const { return m_label; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }
    bool isPolling() const;
    int pollTicksLeft() const { return m_pollTicksLeft; }

    // The name of the image on the device's drive.
    static QString firmwareFileName() { return QStringLiteral("firmware.bin"); }
    static QString newFirmwareFileName() { return QStringLiteral("new firmware (PLEASE DON'T TOUCH THIS DRIVE)"); }

public slots:
    void reject() override;

private:
    // Shows the dialog with the label's message and returns false.
    bool refuse(const QString &message);
    void finishPolling(const QString &message);
    bool isKnown(const MountedVolume &volume) const;
    void updateDrive(const MountedVolume &volume);

    QLabel *m_label;
    QDialogButtonBox *m_buttonBox;
    QString firmwarePath;
    int m_pollTicksLeft = -1;
    QTimer *pollTimer;
    QList<MountedVolume> knownVolumes;
    SystemVolumeLister m_systemVolumes;
    VolumeLister *m_volumeLister;
};
