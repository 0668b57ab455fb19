#pragma once

#include "vt3firxmlexport.h"

#include <QGroupBox>

class PresetManager;
class QPushButton;
class Vt3ChannelEditor;

// The designer's VT3 panel (the group box "VT3" of the window's left column,
// shown for projects of the VT3 family, device type 134): the channel map of
// the working preset (`Vt3ChannelEditor`) and the buttons that export the
// working preset's FIR file, "Export VT3 FIR" enciphered and, when asked
// for, "Export VT3 FIR (plain text)". An export asks for the file (starting
// at the last file written by this panel or the developer tools, setting
// "vt3XmlExportPath"), lets the preset manager write the working preset's
// pending changes (waiting for running FIR designs) and then writes the
// stored preset; refusals and failures are told in a critical box.
class ExportVt3GroupBox : public QGroupBox
{
    Q_OBJECT

public:
    // The preset manager is not owned and must outlive the panel; the
    // channel editor edits its working preset. The designer window passes
    // true for plainTextExport.
    ExportVt3GroupBox(PresetManager *presetManager, bool plainTextExport, QWidget *parent = nullptr);
    ~ExportVt3GroupBox() override;

    Vt3ChannelEditor *channelEditor() const { return m_channelEditor; }
    // "Export VT3 FIR" (object name "exportVt3FirButton").
    QPushButton *exportButton() const { return m_exportButton; }
    // "Export VT3 FIR (plain text)" ("exportVt3FirPlainButton"); null
    // without plainTextExport.
    QPushButton *plainTextExportButton() const { return m_plainTextExportButton; }

private:
    void exportFir(bool encrypt);

    PresetManager *m_presetManager;
    Vt3FirXmlExport m_exporter;
    Vt3ChannelEditor *m_channelEditor;
    QPushButton *m_exportButton;
    QPushButton *m_plainTextExportButton = nullptr;
};
