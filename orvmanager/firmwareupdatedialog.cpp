/*
 * Guides the user through one firmware upload on three stacked pages: start buttons, progress bar
 * and close button. setTargetVersion() may fill in the introduction before the dialog is shown;
 * after Start, the uploader's signals drive both the text and the page. The label is shared by all
 * pages, so each log message replaces the one before and the last one stays beside the Close
 * button. reject() refuses to close the dialog while the progress page is up.
 */
#include "firmwareupdatedialog.h"

#include "device.h"
#include "versionnumber.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int dialogWidth = 440;

} // namespace

// Both the uploader and the device may be null: without an uploader no upload signals are
// connected, and without a device the title has an empty name.
FirmwareUpdateDialog::FirmwareUpdateDialog(FirmwareUploader *uploader, Device *device, QWidget *parent)
    : QDialog(parent)
    , m_uploader(uploader)
    , m_device(device)
    , m_messageLabel(new QLabel(this))
    , m_progressBar(new QProgressBar(this))
    , m_pageStack(new QStackedLayout)
    , m_closeButton(new QPushButton(tr("Close"), this))
    , m_startButton(new QPushButton(tr("Start"), this))
    , m_cancelButton(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("FirmwareUpdateDialog"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral("QLabel { font-size:12px; }"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    auto *startButtons = new QDialogButtonBox(this);
    startButtons->addButton(m_startButton, QDialogButtonBox::AcceptRole);
    startButtons->addButton(m_cancelButton, QDialogButtonBox::RejectRole);
    // The order of these three calls must match enum Page, whose values are used as stack indexes.
    m_pageStack->addWidget(startButtons);
    m_pageStack->addWidget(m_progressBar);
    m_pageStack->addWidget(m_closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_messageLabel);
    layout->addLayout(m_pageStack);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The fixed-size layout takes its width from the label.
    const QMargins margins = layout->contentsMargins();
    // Example: with margins of 11 on both sides the label gets 440 - 22 = 418 pixels. The fixed
    // width also determines where the text wraps and so how tall the dialog becomes.
    m_messageLabel->setFixedWidth(dialogWidth - margins.left() - margins.right());
    setWindowFlag(Qt::WindowCloseButtonHint, false);

    setWindowTitle(tr("Firmware Upload on %1").arg(device ? device->name() : QString()));
    m_messageLabel->setText(notice());

    if (m_uploader) {
        // Connected before Start can be clicked, so nothing the uploader reports during start() is
        // missed.
        connect(m_uploader, &FirmwareUploader::logOutputAvailable, this, &FirmwareUpdateDialog::onLogOutput);
        connect(m_uploader, &FirmwareUploader::transferProgressed, this,
                &FirmwareUpdateDialog::onTransferProgressed);
        connect(m_uploader, &FirmwareUploader::finished, this, &FirmwareUpdateDialog::onUploadFinished);
    }
    connect(m_startButton, &QPushButton::clicked, this, &FirmwareUpdateDialog::onStartClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &FirmwareUpdateDialog::reject);
    connect(m_closeButton, &QPushButton::clicked, this, &FirmwareUpdateDialog::accept);
}

FirmwareUpdateDialog::~FirmwareUpdateDialog() = default;

QString FirmwareUpdateDialog::notice()
{
    return tr("\n\t<p>Please note:</p>\n\t<p><strong>Interrupting the update process may break your device."
              "</strong><br/>\n\tBefore you start, please check that ...</p>\n\t<ul>\n\t<li>... your computer is "
              "attached to a reliable power supply.</li>\n\t<li>... your computer is connected to the speaker via "
              "a reliable (wired)\n\tnetwork.</li>\n\t</ul>\n");
}

QString FirmwareUpdateDialog::deviceName() const
{
    // The name is the device's own text; rich text must not interpret it.
    return m_device ? m_device->name().toHtmlEscaped() : QString();
}

// Picks introduction and button text by comparing the two versions. Example: with 1.2.0 on the
// device, 1.3.0 is an update, 1.1.0 a downgrade and 1.2.0 itself a reinstallation. Without a
// device, the comparison runs against a default VersionNumber.
void FirmwareUpdateDialog::setTargetVersion(const VersionNumber &version)
{
    const VersionNumber present = m_device ? m_device->firmwareVersion() : VersionNumber();
    QString intro;
    if (version > present) {
        // One arg() call with all three values replaces the markers in a single pass. Chained
        // calls would also replace a "%2" that happened to be part of the device name.
        intro = tr("<p>You are about to update the firmware on \"%1\" from version %2 to version %3.</p>")
                    .arg(deviceName(), present.toFirmwareString(), version.toFirmwareString());
        m_startButton->setText(tr("Start Update"));
    } else if (version < present) {
        intro = tr("<p>You are about to <strong>downgrade</strong> \"%1\" from firmware version %2 to version %3.</p>")
                    .arg(deviceName(), present.toFirmwareString(), version.toFirmwareString());
        m_startButton->setText(tr("Downgrade Firmware"));
    } else {
        intro = tr("<p>You are about to <strong>reinstall firmware version %1</strong> on %2.</p>")
                    .arg(version.toFirmwareString(), deviceName());
        m_startButton->setText(tr("Reinstall Firmware"));
    }
    m_messageLabel->setText(intro + notice());
}

int FirmwareUpdateDialog::currentPage() const
{
    return m_pageStack->currentIndex();
}

// Replaces the whole text, including the introduction and the notice.
void FirmwareUpdateDialog::onLogOutput(const QString &message)
{
    m_messageLabel->setText(message);
}

void FirmwareUpdateDialog::onTransferProgressed(double fraction)
{
    // Scales a fraction of 1 to the bar's 100 and cuts off the rest: 0.456 shows as 45.
    m_progressBar->setValue(int(fraction * 100));
}

// The status is not evaluated: success and failure lead to the same page, and the label keeps the
// last log message.
void FirmwareUpdateDialog::onUploadFinished(FirmwareUploader::Status)
{
    m_pageStack->setCurrentIndex(ClosePage);
}

void FirmwareUpdateDialog::onStartClicked()
{
    // The page changes before start(): if the uploader finished within that call, a later switch
    // would cover the Close page with the progress page again.
    m_pageStack->setCurrentIndex(ProgressPage);
    if (m_uploader)
        m_uploader->start(m_device, nullptr, true);
}

// QDialog sends Escape and close events through here as well as the Cancel button, so this one
// test covers them all.
void FirmwareUpdateDialog::reject()
{
    if (currentPage() == ProgressPage)
        return;
    QDialog::reject();
}
