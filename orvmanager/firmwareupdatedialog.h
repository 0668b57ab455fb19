#pragma once

#include "firmwareuploader.h"

#include <QDialog>
#include <QPointer>

class Device;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class VersionNumber;

// The front end of a guided firmware update: it says which version replaces
// which, offers Start and Cancel, then shows the uploader's progress and its
// last message, and finally a Close button. Made for one update, run with
// exec() and destroyed; neither the uploader nor the device is owned.
//
// While the transfer runs the dialog cannot be closed (no button, and Escape
// and the title bar's close are ignored): interrupting it may break the
// device.
class FirmwareUpdateDialog : public QDialog
{
    Q_OBJECT

public:
    enum Page { StartPage = 0, ProgressPage = 1, ClosePage = 2 };

    FirmwareUpdateDialog(FirmwareUploader *uploader, Device *device, QWidget *parent = nullptr);
    ~FirmwareUpdateDialog() override;

    // Says which version replaces the device's present one and names the
    // Start button after it (update, downgrade or reinstall). Called before
    // exec() when the version to be installed is known.
    void setTargetVersion(const VersionNumber &version);

    QLabel *messageLabel() const { return m_messageLabel; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QPushButton *startButton() const { return m_startButton; }
    QPushButton *closeButton() const { return m_closeButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    int currentPage() const;

    // The notice that follows every text of the label (HTML).
    static QString notice();

public slots:
    void reject() override;

private:
    void onLogOutput(const QString &message);
    void onTransferProgressed(double fraction);
    void onUploadFinished(FirmwareUploader::Status status);
    void onStartClicked();
    QString deviceName() const;

    FirmwareUploader *m_uploader;
    QPointer<Device> m_device;
    QLabel *m_messageLabel;
    QProgressBar *m_progressBar;
    QStackedLayout *m_pageStack;
    QPushButton *m_closeButton;
    QPushButton *m_startButton;
    QPushButton *m_cancelButton;
};
