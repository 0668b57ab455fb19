/*
 * Links the EQ plot to a band table and to the filters of one preset output. Mouse movement over
 * the table sets the highlighted marker, and a changed filter value triggers updateCurves().
 * createBaseFilter() reads the preset afresh on each call, so this class keeps no filter state
 * that could grow stale.
 */
#include "oceqgui.h"

#include "devicepreset.h"
#include "filterdesignerror.h"
#include "filterfromitem.h"
#include "serialfilter.h"
#include "treeitem.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QEvent>
#include <QMenu>
#include <QTableView>

OcEqGui::OcEqGui(QWidget *parent) : EqGui(parent)
{
}

OcEqGui::~OcEqGui() = default;

void OcEqGui::setTableView(QTableView *view)
{
    m_tableView = view;
    // The entered signal reports only cells, so leaving the table has to be caught as an event in
    // eventFilter().
    view->installEventFilter(this);
    // Without mouse tracking the view emits entered only while a button is held down.
    view->setMouseTracking(true);
    connect(
        view, &QAbstractItemView::entered, this,
        [this](const QModelIndex &index) { setHighlightedMarker(index.column()); }, Qt::DirectConnection);
}

void OcEqGui::setPresetOutput(DevicePreset *preset, const TreeItemAddress &outputAddress)
{
    m_outputAddress = outputAddress;
    m_preset = preset;
    // Dropped before the null check, so passing no preset also detaches from the former one, and a
    // second call does not leave two connections redrawing.
    disconnect(m_presetConnection);
    if (!preset)
        return;
    m_presetConnection = connect(
        preset, &DevicePreset::valueChanged, this,
        [this](const TreeItemAddress &address) {
            // Only changes below this output that pass through a "filter" item count; the address
            // is read from the member at signal time.
            if (address.startsWith(m_outputAddress) && address.containsTag(QStringLiteral("filter"))
                && !postponedWhileHidden())
                updateCurves();
        },
        Qt::DirectConnection);
}

bool OcEqGui::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::Leave && object == m_tableView)
        setHighlightedMarker(-1);
    return EqGui::eventFilter(object, event);
}

void OcEqGui::contextMenuEvent(QContextMenuEvent *event)
{
    // Brings the actions up to date with the current state before the menu shows them.
    updateBandActions();
    QMenu menu(this);
    menu.addActions(bandActions());
    menu.exec(event->globalPos());
}

std::unique_ptr<ZevAlgo::Filter> OcEqGui::createBaseFilter() const
{
    // The guarded pointer also turns null when the preset is destroyed, so the plot then falls
    // back to the base class.
    if (!m_preset)
        return EqGui::createBaseFilter();
    auto serial = std::make_unique<ZevAlgo::SerialFilter>();
    const QList<TreeItem *> filters =
        m_preset->findItems({m_outputAddress + TreeItemAddress{QStringLiteral("filter"), -1}});
    for (const TreeItem *item : filters) {
        if (!item->childValue(QStringLiteral("active")).toBool())
            continue;
        std::unique_ptr<ZevAlgo::Filter> filter;
        try {
            filter = filterFromItem(item);
        } catch (const ZevAlgo::FilterDesignError &error) {
            // The curve is redrawn from signal handlers, where an exception
            // must not escape: a filter that cannot be designed is left out.
            qWarning() << "Filter left out of the EQ curve:" << error.what();
        }
        // Nothing is appended when the design failed or gave no filter, so the chain holds no null
        // entries. With no active filter the chain is returned empty, not null.
        if (filter)
            serial->filters.push_back(std::shared_ptr<ZevAlgo::Filter>(std::move(filter)));
    }
    return serial;
}
