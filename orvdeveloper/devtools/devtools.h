#pragma once

#include <QMainWindow>

class PresetManager;
class QAbstractItemModel;
class SlipDataExchanger;

// The developer tools window of the manager's "Developer" menu. So far its
// frame: it keeps what the manager hands it (the device manager's serial
// exchanger, the preset manager and the device list) for the device command
// box and the FIR export that it is to hold.
class DevTools : public QMainWindow
{
    Q_OBJECT

public:
    // Nothing is owned; everything must outlive the window.
    DevTools(SlipDataExchanger *exchanger, PresetManager *presetManager, QAbstractItemModel *deviceList,
             QWidget *parent = nullptr);

    SlipDataExchanger *exchanger() const { return m_exchanger; }
    PresetManager *presetManager() const { return m_presetManager; }
    QAbstractItemModel *deviceList() const { return m_deviceList; }

private:
    SlipDataExchanger *m_exchanger;
    PresetManager *m_presetManager;
    QAbstractItemModel *m_deviceList;
};
