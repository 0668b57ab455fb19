#pragma once

#include <QFrame>
#include <QPointer>

class Device;
class QLabel;
class QProgressBar;
class QPushButton;
class SyncManager;

// The pane that covers the whole controller window while its user preset is
// being synchronised with the device and while synchronisation is lost, so
// that nothing can be edited then. It follows the synchronisation manager's
// link state: a preset synchronisation brings it up with "Synchronizing..."
// and the progress, a lost link brings it up with the lost-synchronisation
// or no-connection text and "Synchronize"; in sync takes it down. A link
// state of 1 alone (a live change, a master gain request) does not bring it
// up. While covering, it swallows the window's shortcuts, keeps the keyboard
// focus on itself and its own button (Tab, Backtab and a button's arrow
// keys never reach a control underneath), and follows the window's size.
// Neither device nor manager is owned; the device may go away first. GUI
// thread only.
class OcGlassOverlay : public QFrame
{
    Q_OBJECT

public:
    // Starts hidden. The parent is the window to cover.
    OcGlassOverlay(Device *device, SyncManager *syncManager, QWidget *parent);

    bool isCovering() const { return m_covering; }
    QLabel *stateLabel() const { return m_stateLabel; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QPushButton *syncButton() const { return m_syncButton; }

public slots:
    void cover();
    void updateState();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;

private:
    void uncover();
    QString deviceName() const;

    QPointer<Device> m_device;
    SyncManager *m_syncManager;
    QLabel *m_stateLabel;
    QProgressBar *m_progressBar;
    QPushButton *m_syncButton;
    bool m_covering = false;
};
