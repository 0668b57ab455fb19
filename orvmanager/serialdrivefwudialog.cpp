/*
 * Runs a firmware update in which the device shows up as a drive. runFirmwareUpdate checks the
 * image, queues the switch command, notes the volumes already mounted and starts the poll timer;
 * the modal event loop of exec() then delivers the ticks. pollVolumes compares each listing with
 * the noted volumes and hands a matching new one to updateDrive. Success, copy errors and the
 * timeout all end in finishPolling, which makes the dialog closable again.
 */
#include "serialdrivefwudialog.h"

#include "orvdevicemanager.h"
#include "serialportinfo.h"
#include "slipdataexchanger.h"
#include "v2devicecommandfactory.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>
#include <QtEndian>

namespace {

constexpr int headerWords = 8;

// The image's first eight little-endian words add up to 0 (mod 2^32) in
// every firmware image of the family.
bool hasValidHeaderSum(QFile &file)
{
    // A file shorter than 32 bytes is refused before any word is decoded.
    const QByteArray head = file.read(headerWords * 4);
    if (head.size() < headerWords * 4)
        return false;
    // Unsigned addition wraps, which gives the sum mod 2^32: words adding up to 0xFFFFFFF0
    // followed by 0x10 leave 0.
    quint32 sum = 0;
    for (int i = 0; i < headerWords; ++i)
        sum += qFromLittleEndian<quint32>(head.constData() + 4 * i);
    return sum == 0;
}

} // namespace

SerialDriveFwuDialog::SerialDriveFwuDialog(QWidget *parent)
    : QDialog(parent)
    , pollTimer(new QTimer(this))
    , m_volumeLister(&m_systemVolumes)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SerialDriveFwuDialog"));
    setWindowTitle(tr("ORV Firmware Update"));
    // Room for the longest message on a few lines.
    resize(400, 240);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_label = new QLabel(tr("What is happening right now?"), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setWordWrap(true);
    verticalLayout->addWidget(m_label);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setStandardButtons(QDialogButtonBox::Close);
    verticalLayout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    pollTimer->setInterval(defaultPollInterval);
    connect(pollTimer, &QTimer::timeout, this, &SerialDriveFwuDialog::pollVolumes);
}

SerialDriveFwuDialog::~SerialDriveFwuDialog() = default;

void SerialDriveFwuDialog::setVolumeLister(VolumeLister *lister)
{
    // Null goes back to the dialog's own system lister, so m_volumeLister always has a target.
    m_volumeLister = lister ? lister : &m_systemVolumes;
}

void SerialDriveFwuDialog::setPollInterval(int ms)
{
    pollTimer->setInterval(ms);
}

bool SerialDriveFwuDialog::isPolling() const
{
    return pollTimer->isActive();
}

bool SerialDriveFwuDialog::refuse(const QString &message)
{
    // exec() blocks until the user closes the dialog. No polling has started at this point, so
    // reject() lets it close.
    m_label->setText(message);
    exec();
    return false;
}

bool SerialDriveFwuDialog::runFirmwareUpdate(const QString &path, const SerialPortInfo &port,
                                             OrvDeviceManager *deviceManager)
{
    QFile image(path);
    if (!image.open(QIODevice::ReadOnly))
        return refuse(tr("ERROR: I cannot open the firmware file."));
    if (!hasValidHeaderSum(image))
        return refuse(tr("ERROR: I cannot identify this file as a valid ORV firmware."));
    // The checks come before anything is sent, so a refusal leaves the device in its normal mode.
    if (port.isNull() || !deviceManager)
        return refuse(tr("ERROR: I cannot connect to the device."));

    firmwarePath = path;
    m_label->setText(tr("Device is now being updated. There may be OS dialogues popping up and asking you what to "
                        "do with the newly connected device. Please ignore or close them. <b>Interference of the "
                        "update process may break the device!</b>"));
    qDebug() << "Triggering FWU on" << port.portName() << "file is" << path;

    const V2DeviceCommandFactory factory(DeviceAddress(port), 1, 0);
    deviceManager->serialExchanger()->queueCmd(factory.switchToFirmwareUploadCmd(false));

    // Must be filled before the first tick: whatever is listed here is never written to, even if
    // its name and size would match.
    knownVolumes = m_volumeLister->mountedVolumes();
    m_buttonBox->setEnabled(false);
    // 200 ticks of 50 ms give the device about 10 seconds to appear; a slow volume listing
    // stretches that.
    m_pollTicksLeft = pollCount;
    pollTimer->start();
    exec();
    return true;
}

bool SerialDriveFwuDialog::isKnown(const MountedVolume &volume) const
{
    for (const MountedVolume &known : knownVolumes) {
        // Both device and root path must match, so a known device mounted at another path counts
        // as new.
        if (known.device == volume.device && known.rootPath == volume.rootPath)
            return true;
    }
    return false;
}

void SerialDriveFwuDialog::pollVolumes()
{
    const QList<MountedVolume> volumes = m_volumeLister->mountedVolumes();
    for (const MountedVolume &volume : volumes) {
        if (isKnown(volume))
            continue;
        // All three conditions must hold, because the drive's firmware file is about to be
        // deleted. A full-size disk that happens to carry the name is left alone.
        if (volume.name == QLatin1String("ORV FWU") && volume.totalSize < maximumDriveSize && volume.ready) {
            updateDrive(volume);
            // updateDrive has ended the polling with its own message; going on to the countdown
            // could overwrite it with the timeout error.
            return;
        }
        // Looked at once: a volume that becomes ready later is not the
        // device that was just switched.
        knownVolumes.append(volume);
    }
    // Counted after the look, so the 200th tick still examines the volumes before giving up.
    if (--m_pollTicksLeft <= 0)
        finishPolling(tr("ERROR: I could not detect any device being switched to firmware update mode."));
}

void SerialDriveFwuDialog::updateDrive(const MountedVolume &volume)
{
    // Stopped before the file work, so no further tick can start a second update. The button box
    // stays disabled until finishPolling.
    pollTimer->stop();
    const QDir root(volume.rootPath);
    // remove() also fails when the file does not exist, so a drive without it ends here and
    // nothing is copied.
    if (!QFile::remove(root.filePath(firmwareFileName()))) {
        finishPolling(tr("ERROR: I failed removing the old firmware from the device."));
        return;
    }
    // The image is read from its path only now, so it must still be there when the drive appears.
    if (QFile::copy(firmwarePath, root.filePath(newFirmwareFileName())))
        finishPolling(tr("The new firmware has successfully been copied to the device. To finish the update "
                         "process, please reboot the device."));
    else
        finishPolling(tr("ERROR: I failed copying the new firmware to the device."));
}

void SerialDriveFwuDialog::finishPolling(const QString &message)
{
    pollTimer->stop();
    m_label->setText(message);
    m_buttonBox->setEnabled(true);
}

void SerialDriveFwuDialog::reject()
{
    // Escape and the title bar's close both arrive here, so returning early keeps the dialog open;
    // the disabled button box alone would not stop them.
    if (isPolling())
        return;
    QDialog::reject();
}
