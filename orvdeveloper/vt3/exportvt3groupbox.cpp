/*
 * Stacks the channel editor and one or two export buttons in a group box and sends both kinds of
 * click through one method, which differs between them just in the encrypt flag.
 */
#include "exportvt3groupbox.h"

#include "presetmanager.h"
#include "vt3channeleditor.h"
#include "vt3fileexport.h"

#include <QPushButton>
#include <QVBoxLayout>

ExportVt3GroupBox::ExportVt3GroupBox(PresetManager *presetManager, bool plainTextExport, QWidget *parent)
    : QGroupBox(tr("VT3"), parent)
    , m_presetManager(presetManager)
    , m_channelEditor(new Vt3ChannelEditor(presetManager->workingPreset(), this))
    , m_exportButton(new QPushButton(tr("Export VT3 FIR"), this))
{
    setObjectName(QStringLiteral("ExportVt3GroupBox"));
    m_exportButton->setObjectName(QStringLiteral("exportVt3FirButton"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_channelEditor);
    layout->addWidget(m_exportButton);
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportFir(true); });
    if (plainTextExport) {
        m_plainTextExportButton = new QPushButton(tr("Export VT3 FIR (plain text)"), this);
        m_plainTextExportButton->setObjectName(QStringLiteral("exportVt3FirPlainButton"));
        layout->addWidget(m_plainTextExportButton);
        connect(m_plainTextExportButton, &QPushButton::clicked, this, [this] { exportFir(false); });
    }
}

ExportVt3GroupBox::~ExportVt3GroupBox() = default;

void ExportVt3GroupBox::exportFir(bool encrypt)
{
    // The false is skipDevicePresets: this panel also exports while the working preset stands for
    // a device's preset, where true would end the run without a file. The panel itself is the
    // parent of the dialogs.
    Vt3FileExport::run(m_exporter, m_presetManager, encrypt, false, this);
}
