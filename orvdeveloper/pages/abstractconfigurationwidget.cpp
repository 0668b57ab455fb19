/*
 * Builds a page around a scroll area and keeps it in step with the working preset. The constructor
 * makes the empty frame; init() then fills it through the virtual operations, connects the
 * preset's signals and runs the first refreshFromPreset(), which later full refreshes go through
 * again. Edits travel the other way: addOutput() and removeOutput() change the preset, and its
 * signals bring the change back to the widgets. Copying takes another route, through a separate
 * copy of the target preset that is stored in the project's list when complete. The containers
 * made in init() are kept for the page's whole life and are merely shown, hidden or attached as
 * tabs.
 */
#include "abstractconfigurationwidget.h"

#include "configurationglassoverlay.h"
#include "devicepreset.h"
#include "menutext.h"
#include "orvoutputorder.h"
#include "orvpresetcontext.h"
#include "plaintextprompt.h"
#include "plusminuswidget.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"
#include "treeitem.h"
#include "zevexception.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

const QString outputTag = QStringLiteral("output");
// The version of the FIR algorithm that this program's designs record.
constexpr int currentFirAlgorithm = 2;
// Working presets of this type also get their output map realigned after an output is added or
// removed.
constexpr int vt3FirExportPresetType = 2000;

// Combines the reason found so far with one more algorithm id, so a caller starts at NoBlock and
// feeds in the ids one by one. With the current algorithm 2, ids 1 and 1 give OlderAlgorithm,
// while 1 and then 3 give OlderAlgorithm first and DifferentAlgorithm after it. DifferentAlgorithm
// is final: no later id changes it.
Orv::ConfigurationBlockReason foldAlgorithmId(Orv::ConfigurationBlockReason reason, int id)
{
    using namespace Orv;
    switch (reason) {
    case NoBlock:
        return id < currentFirAlgorithm ? OlderAlgorithm : id > currentFirAlgorithm ? NewerAlgorithm : NoBlock;
    case OlderAlgorithm:
        return id < currentFirAlgorithm ? OlderAlgorithm : DifferentAlgorithm;
    case NewerAlgorithm:
        return id > currentFirAlgorithm ? NewerAlgorithm : DifferentAlgorithm;
    case DifferentAlgorithm:
        break;
    }
    return DifferentAlgorithm;
}

} // namespace

// The copy button gets its parent from the outer layout. The tab widget stays without one until
// init() puts it between the general widget and the footer, which is why the destructor has to
// look after it.
AbstractConfigurationWidget::AbstractConfigurationWidget(PresetManager *presetManager, bool withOutputTabs,
                                                         bool blockable, QWidget *parent)
    : QWidget(parent)
    , m_scrollArea(new QScrollArea(this))
    , m_copyButton(new QPushButton)
    , m_copyMenu(new QMenu(this))
    , m_workingPreset(presetManager->workingPreset())
    , m_presetManager(presetManager)
{
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyMenu->setObjectName(QStringLiteral("copyMenu"));
    if (withOutputTabs) {
        m_outputTabWidget = new QTabWidget;
        m_outputTabWidget->setObjectName(QStringLiteral("outputTabWidget"));
        m_plusMinusWidget = new PlusMinusWidget;
    }
    if (blockable) {
        m_overlay = new ConfigurationGlassOverlay(this);
        // Under the style sheet a plain widget paints no background, and the
        // page would show through the glass at full contrast.
        m_overlay->setAttribute(Qt::WA_StyledBackground);
        m_overlay->hide();
    }

    auto *outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(m_scrollArea);
    outerLayout->addWidget(m_copyButton);
    // The content's width follows the scroll area through eventFilter(), because horizontal
    // scrolling is switched off and anything wider than the viewport would be out of reach.
    m_scrollArea->installEventFilter(this);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    m_contentLayout = new QVBoxLayout(content);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidget(content);

    if (m_outputTabWidget) {
        m_outputTabWidget->setCornerWidget(m_plusMinusWidget, Qt::TopRightCorner);
        connect(m_plusMinusWidget, &PlusMinusWidget::plusClicked, this, &AbstractConfigurationWidget::addOutput);
        connect(m_plusMinusWidget, &PlusMinusWidget::minusClicked, this, &AbstractConfigurationWidget::removeOutput);
        connect(m_outputTabWidget, &QTabWidget::currentChanged, this,
                &AbstractConfigurationWidget::currentOutputTabChanged);
    }
    if (m_overlay)
        connect(m_overlay, &ConfigurationGlassOverlay::unblockedByUser, this,
                &AbstractConfigurationWidget::onUnblockedByUser);
    // The menu is filled each time it opens, so it shows the project's presets and their output
    // counts as they are at that moment.
    connect(m_copyMenu, &QMenu::aboutToShow, this, &AbstractConfigurationWidget::buildCopyMenu);
}

// Once init() has run, the tab widget belongs to the scrolled content and is deleted with it;
// deleting it here as well would be wrong, hence the test for a parent.
AbstractConfigurationWidget::~AbstractConfigurationWidget()
{
    // Before init() the tab widget (with its corner widget) has no parent yet.
    if (m_outputTabWidget && !m_outputTabWidget->parent())
        delete m_outputTabWidget;
}

// Calls virtual operations, which would not reach the derived page from the constructor. The
// containers must all exist before the signals are connected and before the first refresh, since
// refreshFromPreset() reaches for each of the six by index.
void AbstractConfigurationWidget::init()
{
    if (QWidget *general = createGeneralWidget())
        m_contentLayout->addWidget(general);
    if (m_outputTabWidget) {
        qDebug() << "Init tab widget..";
        m_contentLayout->addWidget(m_outputTabWidget);
    }
    for (int output = 0; output < maxOutputs; ++output) {
        const QString name = Orv::outputName(m_workingPreset, output);
        QWidget *container = m_outputTabWidget ? new QWidget : new QGroupBox(name);
        container->setObjectName(QStringLiteral("output%1").arg(output));
        buildOutputWidget(container, output);
        m_outputContainers.append(container);
        if (!m_outputTabWidget) {
            m_contentLayout->addWidget(container);
        } else {
            // Parented now, so that a container without a tab dies with the
            // page; hidden until it is a tab.
            container->setParent(m_outputTabWidget);
            container->hide();
        }
    }
    if (QWidget *footer = createFooterWidget())
        m_contentLayout->addWidget(footer);
    // Takes up spare height at the bottom, so that a short page keeps its widgets together at the
    // top.
    m_contentLayout->addStretch();

    m_copyButton->setText(copyButtonText());
    m_copyButton->setMenu(m_copyMenu);

    afterOutputWidgetsInitialized();

    connect(m_workingPreset, &DevicePreset::presetChanged, this, &AbstractConfigurationWidget::refreshFromPreset);
    connect(m_workingPreset, &DevicePreset::structureChanged, this, &AbstractConfigurationWidget::onStructureChanged);
    connect(m_workingPreset, &DevicePreset::valueChanged, this, &AbstractConfigurationWidget::onValueChanged);

    refreshFromPreset();
}

int AbstractConfigurationWidget::currentOutput() const
{
    // Also -1 while the tab widget has no tabs, as with a preset that has no device.
    return m_outputTabWidget ? m_outputTabWidget->currentIndex() : -1;
}

void AbstractConfigurationWidget::setCurrentOutput(int output)
{
    if (m_outputTabWidget)
        m_outputTabWidget->setCurrentIndex(output);
}

// Gives 0 without a device, which makes refreshFromPreset() deactivate and hide all six outputs.
int AbstractConfigurationWidget::presentOutputCount() const
{
    // A preset never has more outputs than containers; one read from
    // elsewhere is shown as far as it fits.
    return m_workingPreset->deviceItem() ? qMin(m_workingPreset->outputCount(), maxOutputs) : 0;
}

void AbstractConfigurationWidget::block(Orv::ConfigurationBlockReason reason)
{
    if (reason != Orv::NoBlock) {
        qDebug() << "Block because" << int(reason);
        // A page built as not blockable has no overlay and stays usable whatever the reason.
        if (!m_overlay)
            return;
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // No layout manages the overlay, so it is given the page's size here and again in
        // resizeEvent().
        m_overlay->setFixedSize(size());
        m_overlay->showVersionMismatch(reason);
    } else if (m_overlay) {
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_overlay->hide();
    }
}

// Must not run before init() has made the containers. Present outputs are updated in ascending
// order and the absent ones cleared in descending order, which keeps tab numbers equal to output
// numbers. Going from 6 outputs to 4 removes tab 5 and then tab 4; removing tab 4 first would move
// container 5 to index 4.
void AbstractConfigurationWidget::refreshFromPreset()
{
    block(blockReason());
    const int n = presentOutputCount();
    for (int output = 0; output < n; ++output) {
        updateOutputWidget(output);
        QWidget *container = m_outputContainers.at(output);
        if (m_outputTabWidget) {
            // Tabs that exist already stay in place, which keeps the user's current tab. A missing
            // one is appended when the count equals the output number, so it lands at exactly that
            // index.
            if (output >= m_outputTabWidget->count())
                m_outputTabWidget->addTab(container, Orv::outputName(m_workingPreset, output));
        } else {
            container->show();
        }
    }
    for (int output = maxOutputs - 1; output >= n; --output) {
        deactivateOutputWidget(output);
        if (m_outputTabWidget) {
            if (output < m_outputTabWidget->count()) {
                m_outputTabWidget->removeTab(output);
                // removeTab() does not delete the page, so the container stays a child of the tab
                // widget and can be added again when the output returns.
                m_outputContainers.at(output)->hide();
            }
        } else {
            m_outputContainers.at(output)->hide();
        }
    }
    updatePlusMinus();
    updateGeneralWidgets();
    // Has to follow the loops above: without tabs they show each present group box, and this call
    // hides those whose output is disabled.
    updateOutputTitles();
}

void AbstractConfigurationWidget::updateOutputTitles()
{
    const int n = m_workingPreset->deviceItem() ? qMin(Orv::outputCount(m_workingPreset), maxOutputs) : 0;
    for (int output = 0; output < n; ++output) {
        // Two independent reasons disable an output, each applied if the page asks for it: its
        // input is off, or it is not a real output. Tabs are then greyed out but keep their place,
        // while group boxes disappear.
        const bool enabled = !(disableOutputsWithInputOff() && Orv::isOutputInputOff(m_workingPreset, output))
                             && !(disableVirtualOutputs() && !Orv::isRealOutput(m_workingPreset, output));
        const QString name = Orv::outputName(m_workingPreset, output);
        if (m_outputTabWidget) {
            // The preset can count more outputs than there are tabs until refreshFromPreset() has
            // appended the missing ones.
            if (output >= m_outputTabWidget->count())
                continue;
            m_outputTabWidget->setTabText(output, name);
            m_outputTabWidget->setTabEnabled(output, enabled);
        } else if (auto *box = qobject_cast<QGroupBox *>(m_outputContainers.at(output))) {
            box->setTitle(name);
            box->setVisible(enabled);
        }
    }
    afterTitlesUpdated();
}

void AbstractConfigurationWidget::onValueChanged(const TreeItemAddress &address)
{
    if (address.isEmpty())
        return;
    const QString tag = address.lastTag();
    // An "inputtype" counts just below an output, while "virtual" counts wherever it occurs. Other
    // values change neither a title nor whether an output is enabled, so they are left to the
    // pages.
    if (tag == QLatin1String("virtual") || (tag == QLatin1String("inputtype") && address.containsTag(outputTag)))
        updateOutputTitles();
}

void AbstractConfigurationWidget::onStructureChanged(const TreeItemAddress &address)
{
    // Structure changes further down in the tree do not rebuild the page.
    if (address == deviceAddress())
        refreshFromPreset();
}

void AbstractConfigurationWidget::updatePlusMinus()
{
    if (!m_plusMinusWidget)
        return;
    const int type = m_workingPreset->value(OrvPresetContext::deviceTypeIdAddress()).toInt();
    const bool shown = type == 134 || type == 135;
    m_plusMinusWidget->setVisible(shown);
    if (!shown)
        return;
    const TreeItem *device = m_workingPreset->deviceItem();
    // The preset's tree decides whether another output may be added or removed; without a device
    // both buttons are disabled.
    m_plusMinusWidget->setPlusEnabled(device && device->canAddChild(outputTag));
    m_plusMinusWidget->setMinusEnabled(device && device->canRemoveChild(outputTag));
}

// Inserts the output first, then applies the output rules and fits the result to the available
// inputs, and realigns the output map last, when the outputs are settled. On success the preset's
// signals refresh the page. A throw can come after some steps have already changed the preset, so
// the handler refreshes explicitly.
void AbstractConfigurationWidget::addOutput()
{
    qDebug() << "Adding output:" << Orv::realOutputCount(m_workingPreset) + 1 << "real outputs";
    // A preset of another family loaded into the working preset may refuse
    // the rules; the page stays as the preset is.
    try {
        Orv::insertRealOutput(m_workingPreset);
        Orv::reapplyOutputRules(m_workingPreset);
        Orv::adaptToAvailableInputs(m_workingPreset);
        if (m_workingPreset->presetTypeId() == vt3FirExportPresetType)
            Orv::realignOutputMap(m_workingPreset);
    } catch (const ZevException &error) {
        qCritical() << "Adding an output failed:" << error.message();
        refreshFromPreset();
    }
}

// Mirrors addOutput() without the step that adapts to the available inputs. The output removed is
// the last real one, not the one whose tab is current.
void AbstractConfigurationWidget::removeOutput()
{
    qDebug() << "Removing output:" << Orv::realOutputCount(m_workingPreset) - 1 << "outputs left";
    try {
        Orv::removeLastRealOutput(m_workingPreset);
        Orv::reapplyOutputRules(m_workingPreset);
        if (m_workingPreset->presetTypeId() == vt3FirExportPresetType)
            Orv::realignOutputMap(m_workingPreset);
    } catch (const ZevException &error) {
        qCritical() << "Removing an output failed:" << error.message();
        refreshFromPreset();
    }
}

void AbstractConfigurationWidget::buildCopyMenu()
{
    m_copyMenu->clear();
    const PresetListSqlModel *list = m_presetManager->presetList();
    const int rows = list->rowCount();
    const Orv::PresetAddr working = m_presetManager->workingPresetAddr();
    const int outputs = Orv::outputCount(m_workingPreset);
    for (int row = 0; row < rows; ++row) {
        // The working preset's own row is left out, as a copy onto itself makes no sense. When the
        // working preset is the device's, no row is skipped.
        if (!working.device && row == working.row)
            continue;
        QAction *action = m_copyMenu->addAction(menuText(list->presetName(row)));
        action->setData(row);
        // A row that does not read is listed, but cannot take a copy.
        const DevicePreset *preset = list->presetAt(row);
        // Settings are copied between presets with equal output counts: with 4 outputs in the
        // working preset, a row with 6 is listed but disabled.
        action->setEnabled(preset && Orv::outputCount(preset) == outputs);
        connect(action, &QAction::triggered, this, &AbstractConfigurationWidget::onCopyRequested);
    }
}

// Runs as the slot of a menu action and finds the target row through sender(); called directly, it
// does nothing. The conditions of buildCopyMenu() are tested again before anything is written.
void AbstractConfigurationWidget::onCopyRequested()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const int row = action->data().toInt();
    qDebug() << "Copy requested for Preset" << row;

    // The list may have changed since the menu was built.
    PresetListSqlModel *list = m_presetManager->presetList();
    const Orv::PresetAddr working = m_presetManager->workingPresetAddr();
    const DevicePreset *stored = list->presetAt(row);
    if (!stored || (!working.device && row == working.row)
        || Orv::outputCount(stored) != Orv::outputCount(m_workingPreset)) {
        qWarning() << "Cannot copy into preset row" << row << ": it is gone, unreadable, the working preset"
                   << "or has another number of outputs";
        return;
    }
    const QString name = list->presetName(row);
    // The settings go into a separate copy, and the list's row is replaced in one step afterwards.
    // If copySettingsTo() throws halfway, the stored preset has not been touched.
    std::unique_ptr<DevicePreset> copy = list->presetCopy(row, false);
    QString failure;
    try {
        copySettingsTo(copy.get());
        // A write that fails ends the run with its own box, the row as it
        // was.
        if (!m_presetManager->storeWhole([list, row, &copy] { return list->updatePreset(row, copy.get()); })) {
            // When the manager has stopped, the user has already been told, so this returns
            // without a second message and without marking the project as changed.
            if (m_presetManager->isStopped())
                return;
            failure = tr("The preset could not be stored.");
        }
    } catch (const ZevException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (!failure.isEmpty()) {
        qCritical() << "Copying into preset row" << row << "failed:" << failure;
        // A preset's name may hold anything, markup included.
        askPlainText(this, QMessageBox::Critical, tr("Copy Failed"),
                     tr("The settings could not be copied to \"%1\":\n%2").arg(name, failure));
        return;
    }
    // Only edits of the working preset mark the project otherwise.
    m_presetManager->smudge();
}

bool AbstractConfigurationWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrollArea) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::PolishRequest:
        case QEvent::LayoutRequest:
            // The viewport's width leaves out a visible vertical scroll bar, so the content
            // shrinks beside the bar instead of running under it.
            if (QWidget *content = m_scrollArea->widget())
                content->setFixedWidth(m_scrollArea->viewport()->width());
            break;
        default:
            break;
        }
    }
    // The event is only observed here and still reaches the scroll area through the base class's
    // answer.
    return QWidget::eventFilter(watched, event);
}

void AbstractConfigurationWidget::resizeEvent(QResizeEvent *event)
{
    if (m_overlay)
        m_overlay->setFixedSize(event->size());
    QWidget::resizeEvent(event);
}

// The page's unblock() has to come first: the closing refresh evaluates blockReason() again and
// would bring the overlay straight back if the reason still held.
void AbstractConfigurationWidget::onUnblockedByUser()
{
    unblock();
    if (m_overlay) {
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_overlay->hide();
    }
    refreshFromPreset();
}

void AbstractConfigurationWidget::refreshIfUnblocked()
{
    // Tests isHidden() and not isVisible(), because an overlay that is up on a page not currently
    // shown is not visible, yet still has to be taken away.
    if (m_overlay && !m_overlay->isHidden() && blockReason() == Orv::NoBlock)
        refreshFromPreset();
}

// A tab widget normally reserves room for its largest page. Setting the vertical policy of every
// page to Ignored takes their heights out of that reckoning, and the current page then gets
// Minimum back and is shrunk to its own hint. It has to be called again after the current tab
// changes.
void AbstractConfigurationWidget::adjustOutputTabHeight()
{
    if (!m_outputTabWidget)
        return;
    for (int i = 0; i < m_outputTabWidget->count(); ++i)
        m_outputTabWidget->widget(i)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    if (QWidget *current = m_outputTabWidget->currentWidget()) {
        current->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        current->resize(current->minimumSizeHint());
        current->adjustSize();
    }
}

Orv::ConfigurationBlockReason AbstractConfigurationWidget::firAlgorithmBlockReason(const DevicePreset *preset)
{
    Orv::ConfigurationBlockReason reason = Orv::NoBlock;
    const TreeItem *device = preset->deviceItem();
    if (!device)
        return reason;
    const QString firTag = QStringLiteral("crossover-fir");
    for (const TreeItem *output : device->children(outputTag)) {
        if (!output->hasChild(firTag))
            continue;
        const TreeItem *fir = output->child(firTag, 0);
        const int id = fir->childValue(QStringLiteral("algorithm-id")).toInt();
        // Inactive filters and those with id 0 have no say, so a preset without any active
        // designed filter is not blocked.
        if (fir->childValue(QStringLiteral("active")).toBool() && id != 0)
            reason = foldAlgorithmId(reason, id);
    }
    return reason;
}

// The -1 in the pattern stands for every output; expandAddresses() turns it into the addresses to
// write. Afterwards firAlgorithmBlockReason() finds id 0 throughout and returns NoBlock.
void AbstractConfigurationWidget::resetFirAlgorithmIds(DevicePreset *preset)
{
    const TreeItemAddress pattern{deviceAddress(), outputTag, -1, "crossover-fir", "algorithm-id"};
    for (const TreeItemAddress &address : preset->expandAddresses({pattern}))
        preset->setValue(address, 0);
}
