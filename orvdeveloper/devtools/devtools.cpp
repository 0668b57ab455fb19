#include "devtools.h"

#include <QFrame>
#include <QVBoxLayout>

DevTools::DevTools(SlipDataExchanger *exchanger, PresetManager *presetManager, QAbstractItemModel *deviceList,
                   QWidget *parent)
    : QMainWindow(parent)
    , m_exchanger(exchanger)
    , m_presetManager(presetManager)
    , m_deviceList(deviceList)
{
    // A top-level window of its own although the manager window is its Qt
    // parent: it is shown on demand and goes with the manager.
    setWindowFlags(Qt::Window);
    setWindowTitle(tr("DevTools"));
    auto *frame = new QFrame(this);
    new QVBoxLayout(frame);
    setCentralWidget(frame);
}
