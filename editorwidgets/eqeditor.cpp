/*
 * Shows a list of filters or EQ bands as a table, with a plot above it when the model is an EQ
 * table, and lets the user add entries or copy them to siblings. setup() binds a preset, a model
 * and a channel address, and can be called again: it first undoes the earlier binding through
 * unbind(). Table and plot do not choose their model themselves; showRows() gives both either the
 * source model or a row filter over it, according to the filter mode. Preset signals keep the
 * filter, the special column and the buttons up to date.
 */
#include "eqeditor.h"

#include "abstracttreetablemodel.h"
#include "copyeqstosiblingsdialog.h"
#include "devicepreset.h"
#include "eqgui.h"
#include "eqtabledelegate.h"
#include "eqtablemodel.h"
#include "presetdescription.h"
#include "roomeqfiltermodel.h"
#include "treeitemdescription.h"
#include "widgetresources.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <qwt_plot.h>

#include <cmath>

namespace {

// Read at two levels: on a band it decides which filtered editor shows it, on the channel item it
// decides whether the maximum-order column is visible.
const QString isSpecialTag = QStringLiteral("is-special");
// Read from an output when a band is added without a filter; its value becomes the new band's
// "is-special".
const QString iirsConfigurableTag = QStringLiteral("iirs-configurable");

// The maximum-order column of the filter table, shown only for outputs whose
// IIRs the user may configure.
constexpr int maxOrderColumn = 5;

// Both lists add up to 1 and have one entry per column. The plain list gives column 5 no width, as
// updateSpecialColumn() hides it, and shares its part among columns 1 to 4.
const QList<double> specialFilterWidths{0.08, 0.23, 0.23, 0.16, 0.11, 0.11, 0.08};
const QList<double> plainFilterWidths{0.08, 0.28, 0.24, 0.2, 0.12, 0, 0.08};

} // namespace

EqEditor::EqEditor(QWidget *parent)
    : QWidget(parent)
{
    // Comes before buildForm(), which loads the button icons from resource paths.
    initWidgetResources();
    buildForm();

    // The delegate's parent is the view, as the delegate expects.
    m_eqTableView->setItemDelegate(new EqTableDelegate(m_eqTableView));
    m_eqTableView->setSelectionMode(QAbstractItemView::NoSelection);
    // With selection and focus switched off, a click on a cell goes straight to editing it.
    m_eqTableView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_eqTableView->setFocusPolicy(Qt::NoFocus);
    m_eqTableView->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_eqTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_eqTableView->horizontalHeader()->setSectionsClickable(false);
    m_eqTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_eqTableView->verticalHeader()->hide();
    m_eqTableView->verticalHeader()->setDefaultSectionSize(25);
    m_eqTableView->setStyleSheet(
        QStringLiteral("QTableView::item:hover { border: 1px solid rgb(202, 206, 235); margin: 0;}"
                       "QTableView::item { border: 1px solid rgba(0,0,0,0); margin: 0;}"));
    // The viewport is watched rather than the editor, because column widths are fractions of the
    // viewport, which also changes when a vertical scroll bar appears.
    m_eqTableView->viewport()->installEventFilter(this);

    // A fixed scale, so the curve does not rescale while a band is edited.
    m_eqGui->setAxisScale(QwtPlot::yLeft, -20, 20);

    connect(m_addEqButton, &QPushButton::clicked, this, &EqEditor::addElement);
    connect(m_copyButton, &QPushButton::clicked, this, &EqEditor::openCopyDialog);
    updateButtons();
}

// Unbinds while the child widgets still exist; the base class destroys them afterwards.
EqEditor::~EqEditor()
{
    unbind();
}

void EqEditor::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("EqEditor"));
    setWindowTitle(tr("Form"));
    resize(400, 265);

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(2);
    m_verticalLayout->setContentsMargins(0, 0, 0, 5);

    m_eqGui = new EqGui(this);
    m_eqGui->setObjectName(QStringLiteral("eqGui"));
    m_eqGui->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_eqGui->setMaximumHeight(300);
    // The pages squeeze the plot below its size hint, down to where its
    // "gain [dB]" would wrap.
    m_eqGui->setVerticalTitlesKeptWhole(true);
    m_verticalLayout->addWidget(m_eqGui);

    m_eqTableView = new QTableView(this);
    m_eqTableView->setObjectName(QStringLiteral("eqTableView"));
    m_eqTableView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_eqTableView->setMinimumHeight(100);
    m_verticalLayout->addWidget(m_eqTableView);

    m_horizontalLayout = new QHBoxLayout;
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_addEqButton = new QPushButton(QIcon(QStringLiteral(":/resources/mono/plus32.png")), tr("Add EQ"), this);
    m_addEqButton->setObjectName(QStringLiteral("addEqButton"));
    m_addEqButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_horizontalLayout->addWidget(m_addEqButton);
    m_copyButton = new QPushButton(QIcon(QStringLiteral(":/resources/mono/col-03151b/glitter32.png")),
                                   tr("Copy to siblings..."), this);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_horizontalLayout->addWidget(m_copyButton);
    m_verticalLayout->addLayout(m_horizontalLayout);
}

DevicePreset *EqEditor::preset() const
{
    return m_preset;
}

// The source model as given to setup(), even while the table shows a filter over it.
QAbstractItemModel *EqEditor::model() const
{
    return m_model;
}

// Null when there is no model or it is of another kind; callers have to check.
AbstractTreeTableModel *EqEditor::treeModel() const
{
    return qobject_cast<AbstractTreeTableModel *>(m_model.data());
}

bool EqEditor::isEqTable() const
{
    return qobject_cast<EqTableModel *>(m_model.data()) != nullptr;
}

QStringList EqEditor::eqTypeNames() const
{
    const TreeItemDescription *description =
        m_preset ? m_preset->itemDescription(QStringLiteral("eqtype")) : nullptr;
    return description ? description->valueList() : QStringList();
}

// Table and plot let go of their model before the filter is deleted. Clearing the stored
// connections keeps a later setup() from handling handles that are already cut.
void EqEditor::unbind()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_eqGui->setModel(nullptr, QStringList());
    m_eqTableView->setModel(nullptr);
    delete m_proxy;
}

// The members are set first because showRows() and the later steps read them. The column widths
// come last, once the header is fixed and the model has its parent item.
void EqEditor::setup(DevicePreset *preset, QAbstractItemModel *model, const QString &name,
                     const TreeItemAddress &channelAddress, bool copyEnabled)
{
    if (m_isSetUp)
        unbind();
    m_preset = preset;
    m_model = model;
    m_name = name;
    if (m_channelAddress != channelAddress)
        m_channelAddress = channelAddress;

    m_addEqButton->setText(tr("Add %1").arg(name));
    m_eqGui->setVisible(isEqTable());
    showRows();
    // Tables other than EQ tables also follow structure and preset changes, since those can add,
    // remove or replace the channel's flag without a plain value change.
    if (!isEqTable() && m_preset) {
        m_connections << connect(m_preset.data(), &DevicePreset::valueChanged, this,
                                 &EqEditor::onPresetValueChanged);
        m_connections << connect(m_preset.data(), &DevicePreset::structureChanged, this,
                                 &EqEditor::updateSpecialColumn);
        m_connections << connect(m_preset.data(), &DevicePreset::presetChanged, this,
                                 &EqEditor::updateSpecialColumn);
        updateSpecialColumn();
    } else if (m_preset) {
        // A band's "is-special" decides in which of two filtered editors it
        // shows, but it is no column: the proxy learns of it only here.
        m_connections << connect(m_preset.data(), &DevicePreset::valueChanged, this,
                                 &EqEditor::onPresetValueChanged);
    }
    // Ends the sizing by contents set in the constructor, under which explicit column widths have
    // no effect.
    m_eqTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    if (m_model) {
        m_connections << connect(m_model.data(), &QAbstractItemModel::rowsInserted, this,
                                 &EqEditor::updateButtons);
        m_connections << connect(m_model.data(), &QAbstractItemModel::rowsRemoved, this,
                                 &EqEditor::updateButtons);
        m_connections << connect(m_model.data(), &QAbstractItemModel::modelReset, this,
                                 &EqEditor::updateButtons);
    }
    if (copyEnabled)
        m_copyButton->setText(tr("Copy %1 to...").arg(name));
    m_copyButton->setVisible(copyEnabled);
    m_isSetUp = true;

    if (AbstractTreeTableModel *tree = treeModel())
        tree->setParentItem(m_preset, m_channelAddress);
    updateButtons();
    applyColumnWidths();
}

// Mode 0 shows all bands, 1 the special ones, 2 the rest. Any other number is stored but leaves
// the shown rows as they are.
void EqEditor::setBandFilter(int mode)
{
    m_filterMode = mode;
    if (mode == 0 || mode == 1 || mode == 2)
        showRows();
}

// Gives table and plot the source model (mode 0) or a new row filter over it.
void EqEditor::showRows()
{
    QAbstractItemModel *shown = m_model;
    // The previous filter is kept until table and plot have moved to the new model, and is deleted
    // after that, so neither is left on a model being destroyed.
    RoomEqFilterModel *old = m_proxy;
    m_proxy = nullptr;
    AbstractTreeTableModel *tree = treeModel();
    // A filter needs a tree model underneath; with any other model the source is shown in modes 1
    // and 2 as well.
    if (tree && (m_filterMode == 1 || m_filterMode == 2)) {
        m_proxy = new RoomEqFilterModel(tree, m_filterMode == 1, this);
        shown = m_proxy;
    }
    m_eqTableView->setModel(shown);
    if (isEqTable())
        m_eqGui->setModel(shown, eqTypeNames());
    delete old;
    applyColumnWidths();
}

// The fractions are remembered because each resize computes the pixel widths anew.
void EqEditor::setColumnWidths(const QList<double> &fractions)
{
    if (fractions != m_columnFractions)
        m_columnFractions = fractions;
    applyColumnWidths();
}

void EqEditor::applyColumnWidths()
{
    const int width = m_eqTableView->viewport()->width();
    // Each column is rounded on its own: with a viewport 400 pixels wide, 0.28 gives 112 and 0.08
    // gives 32.
    for (int column = 0; column < m_columnFractions.size(); ++column)
        m_eqTableView->setColumnWidth(column, int(std::lround(m_columnFractions.at(column) * width)));
}

bool EqEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        applyColumnWidths();
    // The event is passed on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Returns the row in the source model, which can differ from the row in a filtered table, or -1 if
// nothing was added.
int EqEditor::addElement()
{
    AbstractTreeTableModel *tree = treeModel();
    if (!tree)
        return -1;
    const int row = tree->addElement();
    if (row < 0)
        return -1;
    if (m_filterMode == 1 || m_filterMode == 2) {
        // Marks the new band to match the active filter, true in mode 1 and false in mode 2;
        // otherwise it could vanish from the very editor that added it.
        tree->setElementValue(row, isSpecialTag, m_filterMode == 1);
    } else if (m_filterMode == 0 && m_preset) {
        const TreeItemAddress parent = tree->parentAddress();
        const TreeItemAddress configurable = parent + TreeItemAddress{iirsConfigurableTag};
        // The address is checked against the preset description before the item is looked up, as
        // not every output has to know this tag.
        if (parent.lastTag() == QLatin1String("output") && m_preset->description()->isValidAddress(configurable)
            && m_preset->hasItem(configurable))
            tree->setElementValue(row, isSpecialTag, m_preset->value(configurable));
    }
    return row;
}

// Copying needs a second sibling: the channel address with its last index set to 1 must exist.
// With a single channel, index 0, the button stays disabled.
void EqEditor::updateButtons()
{
    const AbstractTreeTableModel *tree = treeModel();
    m_addEqButton->setEnabled(tree && tree->canAddElement());
    m_copyButton->setEnabled(m_preset && !m_channelAddress.isEmpty()
                             && m_preset->hasItem(m_channelAddress.withLastIndex(1)));
}

// Does nothing while the channel is missing. A missing flag counts as not special, as an invalid
// variant does not convert to bool. The widths set here replace those given to setColumnWidths()
// earlier.
void EqEditor::updateSpecialColumn()
{
    if (!m_preset || m_channelAddress.isEmpty() || !m_preset->hasItem(m_channelAddress))
        return;
    const TreeItemAddress flag = m_channelAddress + TreeItemAddress{isSpecialTag};
    const QVariant value = m_preset->hasItem(flag) ? m_preset->value(flag) : QVariant();
    const bool special = value.canConvert<bool>() && value.toBool();
    m_eqTableView->setColumnHidden(maxOrderColumn, !special);
    setColumnWidths(special ? specialFilterWidths : plainFilterWidths);
}

void EqEditor::onPresetValueChanged(const TreeItemAddress &address)
{
    // Runs for each value change in the preset, so unrelated tags are turned away first; an empty
    // address has no last tag to compare.
    if (address.isEmpty() || address.lastTag() != isSpecialTag)
        return;
    if (!isEqTable()) {
        if (address == m_channelAddress + TreeItemAddress{isSpecialTag})
            updateSpecialColumn();
        return;
    }
    // A band's flag lies two levels below the channel, the band and the tag. The length and prefix
    // tests keep out the channel's own flag and the bands of other channels.
    if (m_proxy && address.size() == m_channelAddress.size() + 2 && address.startsWith(m_channelAddress))
        m_proxy->refilter();
}

void EqEditor::openCopyDialog()
{
    if (!m_preset)
        return;
    // The dialog gets the current filter mode along with the channel, and exec() blocks until it
    // closes, so it can live on the stack.
    CopyEqsToSiblingsDialog dialog(m_preset, m_channelAddress, m_filterMode, m_name, nullptr);
    dialog.exec();
}
