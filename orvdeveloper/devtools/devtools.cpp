#include "devtools.h"

#include "devicecommbox.h"
#include "slipdataexchanger.h"
#include "vt3fileexport.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

DevTools::DevTools(SlipDataExchanger *exchanger, PresetManager *presetManager, QAbstractItemModel *deviceList,
                   QWidget *parent)
    : QMainWindow(parent)
    , m_exchanger(exchanger)
    , m_presetManager(presetManager)
    , m_deviceList(deviceList)
    , m_deviceCommBox(new DeviceCommBox(exchanger, presetManager, deviceList))
    , m_exportButton(new QPushButton(tr("Export VT3 plain text...")))
{
    // A top-level window of its own although the manager window is its Qt
    // parent: it is shown on demand and goes with the manager.
    setWindowFlags(Qt::Window);
    setWindowTitle(tr("DevTools"));
    m_exportButton->setObjectName(QStringLiteral("exportVt3PlainTextButton"));
    auto *frame = new QFrame(this);
    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(m_deviceCommBox);
    layout->addWidget(m_exportButton);
    setCentralWidget(frame);
    connect(m_exportButton, &QPushButton::clicked, this, &DevTools::exportVt3FirXmlPlainText);
}

DevTools::~DevTools() = default;

void DevTools::exportVt3FirXmlPlainText()
{
    if (m_presetManager)
        Vt3FileExport::run(m_exporter, m_presetManager, false, true, this);
}
