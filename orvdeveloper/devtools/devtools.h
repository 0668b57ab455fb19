#pragma once

#include "vt3firxmlexport.h"

#include <QMainWindow>

class DeviceCommBox;
class PresetManager;
class QAbstractItemModel;
class QPushButton;
class SlipDataExchanger;

// The developer tools window of the manager's "Developer" menu (developer
// mode only): the device command box `DeviceCommBox`, which sends single
// commands to a device of the manager's device table through the serial
// exchanger, and "Export VT3 plain text...", which writes the stored
// working preset's VT3 FIR file as plain XML. The export shares its last
// path (setting "vt3XmlExportPath") with the designer's VT3 panel, and
// exports nothing while the working preset stands for a device's preset.
// A top-level window although its Qt parent (the manager window) owns it;
// it has no state of its own.
class DevTools : public QMainWindow
{
    Q_OBJECT

public:
    // Nothing is owned; everything must outlive the window. The device list
    // is the manager's device-table model (column 2 how a device is reached,
    // Qt::UserRole its DeviceAddress).
    DevTools(SlipDataExchanger *exchanger, PresetManager *presetManager, QAbstractItemModel *deviceList,
             QWidget *parent = nullptr);
    ~DevTools() override;

    SlipDataExchanger *exchanger() const { return m_exchanger; }
    PresetManager *presetManager() const { return m_presetManager; }
    QAbstractItemModel *deviceList() const { return m_deviceList; }
    DeviceCommBox *deviceCommBox() const { return m_deviceCommBox; }
    // "Export VT3 plain text..." (object name "exportVt3PlainTextButton").
    QPushButton *exportButton() const { return m_exportButton; }

private slots:
    void exportVt3FirXmlPlainText();

private:
    SlipDataExchanger *m_exchanger;
    PresetManager *m_presetManager;
    QAbstractItemModel *m_deviceList;
    Vt3FirXmlExport m_exporter;
    DeviceCommBox *m_deviceCommBox;
    QPushButton *m_exportButton;
};
