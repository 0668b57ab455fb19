/*
 * Puts the project's device type, vendor, model, bridging mode and preset list on one page and
 * keeps them in step with what the project holds. User actions go from a widget's signal through a
 * slot to the preset manager or the settings row. Changes come back as signals of those two, and
 * the slots here write the stored values into the widgets, with the boxes' signals blocked so that
 * a refresh is not taken for a user action. A new preset takes two stages: an empty pending row is
 * appended and opened for naming, and the editor's commit then stores the working preset in it.
 * The adding flag and the remembered name are shared by the slots of that path.
 */
#include "presetoverviewwidget.h"

#include "commonconstants.h"
#include "devicetypeselector.h"
#include "numberspinbox.h"
#include "orvpresetlistview.h"
#include "placeholdertext.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"
#include "projectmanagementui.h"
#include "projectschema.h"
#include "projectsettings.h"
#include "prompter.h"
#include "storabletextvalidator.h"
#include "stylecolours.h"
#include "vendorname.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSqlError>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// QLineEdit applies this limit to text set by the program too, so a stored model name of more than
// 23 characters would show cut off.
constexpr int modelNameLength = 23;

// The list's name editor takes only names that the project keeps as typed.
class PresetNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Editors of another kind pass through unchanged. The line edit is the validator's parent,
        // so both go when the editor closes.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setValidator(new StorableTextValidator(line));
        return editor;
    }

    // The name is stored by the page (onEditingFinished), which tells a
    // write that fails: the model's own write would fail unseen.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
};

// For these types the bridging box is hidden. The list has to fit the cases of bridgingEntries():
// together they cover 128 to 154, and 64, without overlap. A type in neither place would get a
// visible but empty box.
const QVector<int> typesWithoutBridgingMode{130, 131, 134, 135, 138, 140, 141, 142, 146, 147, 148, 154, 64};

struct BridgingEntry
{
    // Source text, translated only when the box is filled. The context named in QT_TRANSLATE_NOOP
    // has to stay the class name, because tr() looks the text up there.
    const char *text;
    // The number stored in the project. It travels as item data, so an entry's position in the box
    // does not have to equal its mode.
    int mode;
};

// The order of the entries counts: syncBridgingMode() falls back to the first one when the stored
// mode is not among them.
QList<BridgingEntry> bridgingEntries(int deviceType)
{
    static const BridgingEntry singleEnded{QT_TRANSLATE_NOOP("PresetOverviewWidget", "Single Ended"), 0};
    switch (deviceType) {
    case 128:
    case 129:
    case 133:
    case 139:
    case 150:
    case 144:
    case 151:
        return {singleEnded, {QT_TRANSLATE_NOOP("PresetOverviewWidget", "Bridge Tied Load 1(+)+2(-)"), 1}};
    case 132:
        return {singleEnded, {QT_TRANSLATE_NOOP("PresetOverviewWidget", "Bridge Tied Load 2(+)+3(-)"), 1}};
    case 143:
    case 149:
        return {singleEnded, {QT_TRANSLATE_NOOP("PresetOverviewWidget", "Bridge Tied Load 3(+)+4(-)"), 1}};
    case 136:
    case 145:
    case 152:
    case 153:
        // The mode works as two bits: 1 bridges outputs 1 and 2, 2 bridges outputs 3 and 4, so 3
        // bridges both pairs and 0 neither.
        return {{QT_TRANSLATE_NOOP("PresetOverviewWidget", "All Outputs SE"), 0},
                {QT_TRANSLATE_NOOP("PresetOverviewWidget", "1(+)+2(-) BTL, 3+4 SE"), 1},
                {QT_TRANSLATE_NOOP("PresetOverviewWidget", "1+2 SE, 3(+)+4(-) BTL"), 2},
                {QT_TRANSLATE_NOOP("PresetOverviewWidget", "1(+)+2(-) BTL, 3(+)+4(-) BTL"), 3}};
    case 137:
        // Mode 2 stands first here, so it is shown for a mode that is not listed. A project
        // without a stored mode reads as 0 and shows the second entry, Single Ended.
        return {{QT_TRANSLATE_NOOP("PresetOverviewWidget", "Brel ORV-Vanta Routing"), 2},
                singleEnded,
                {QT_TRANSLATE_NOOP("PresetOverviewWidget", "Bridge Tied Load 2(+)+3(-)"), 1}};
    default:
        return {};
    }
}

} // namespace

// The preset manager is used in the initialiser list already, so it must not be null. The form is
// built first, then the signals are connected, and only then are the widgets filled from the
// project.
PresetOverviewWidget::PresetOverviewWidget(PresetManager *presetManager, ProjectSettings *projectSettings,
                                           ProjectManagementUI *projectManagement, QWidget *parent)
    : QWidget(parent)
    , m_form(std::make_unique<Form>())
    , m_presetManager(presetManager)
    , m_projectSettings(projectSettings)
    , m_presetListModel(presetManager->presetList())
    , m_projectManagement(projectManagement)
{
    setupForm();
    m_form->deviceTypeSelector->init(m_presetManager, m_projectManagement);
    m_form->presetList->setModel(m_presetListModel);
    // The name column, which appendNewPresetRow() also opens for editing; the two have to name the
    // same column.
    m_form->presetList->setModelColumn(1);

    auto *newMenu = new QMenu(this);
    newMenu->addAction(QIcon(QStringLiteral("://resources/mono/paperplus32.png")), tr("Default Preset"), this,
                       &PresetOverviewWidget::startAddingNewDefaultPreset);
    // Kept as a member because onWorkingPresetAddrChanged() switches it on and off.
    m_cloneAction = newMenu->addAction(QIcon(QStringLiteral("://resources/mono/linedpaperplus32.png")),
                                       tr("Clone Current Preset"), this,
                                       &PresetOverviewWidget::startAddingNewClonedPreset);
    m_form->newButton->setMenu(newMenu);

    // Gathers quick steps of the model id into one write, since starting a running timer begins
    // its delay anew. With steps at 0, 40 and 80 ms and a delay of 90 ms, one write follows at 170
    // ms.
    m_modelIdTimer = new QTimer(this);
    m_modelIdTimer->setSingleShot(true);
    m_modelIdTimer->setInterval(modelIdDelayMs);

    const Form &f = *m_form;
    // The overload of start() without an argument is picked on purpose: start(int) would take the
    // model id as the delay in milliseconds.
    connect(f.modelIdSpinBox, qOverload<int>(&QSpinBox::valueChanged), m_modelIdTimer, qOverload<>(&QTimer::start));
    // As user actions: a value that cannot be stored shows again as stored
    // before the run ends.
    connect(m_modelIdTimer, &QTimer::timeout, this, [this] {
        // The value is read when the delay has passed, so the last one entered is stored.
        m_presetManager->storeWhole(
            [this] { return m_projectSettings->set(ProjectSettings::ModelIdColumn, m_form->modelIdSpinBox->value()); });
    });
    // Comes on Return or when the field loses focus, and only with text that the validator
    // accepts, so half-typed names are not stored.
    connect(f.modelNameEdit, &QLineEdit::editingFinished, this, [this] {
        m_presetManager->storeWhole(
            [this] { return m_projectSettings->set(ProjectSettings::ModelNameColumn, m_form->modelNameEdit->text()); });
    });
    // This signal also comes when the program changes the index, which is why the code that fills
    // or syncs the box blocks it.
    connect(f.vendorComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PresetOverviewWidget::onVendorSelected);
    connect(f.presetList, &OrvPresetListView::sigCurrentChanged, this,
            [this](const QModelIndex &current) { onCurrentPresetChanged(current); });
    // Connects to the delegate that is set at this moment, so setupForm() must have installed the
    // page's own one before. A delegate set later would not be heard.
    connect(f.presetList->itemDelegate(), &QAbstractItemDelegate::commitData, this,
            &PresetOverviewWidget::onEditingFinished);
    connect(f.presetList, &OrvPresetListView::deleteRequested, this, &PresetOverviewWidget::deletePreset);
    connect(f.presetList, &OrvPresetListView::presetSwapRequested, this, &PresetOverviewWidget::swapPresets);
    connect(f.bridgingModeBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PresetOverviewWidget::onBridgingModeSelected);
    connect(m_presetManager, &PresetManager::projectLoaded, this, &PresetOverviewWidget::onProjectLoaded);
    connect(m_presetManager, &PresetManager::workingPresetAddrChanged, this,
            &PresetOverviewWidget::onWorkingPresetAddrChanged);
    connect(m_presetManager, &PresetManager::finishedImportingPresets, this, &PresetOverviewWidget::restoreSelection);
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, [this] {
        updateBridgingModeList();
        updateModelUiVisibility();
    });
    connect(m_projectSettings, &SqlSingeltonTable::somethingChanged, this, [this](const QString &column) {
        // The three belong together on screen: vendor and type form the prefix of the id, and the
        // vendor decides whether the id can be edited.
        if (column == ProjectSettings::VendorIdColumn || column == ProjectSettings::DeviceTypeIdColumn
            || column == ProjectSettings::ModelIdColumn)
            syncModelFromProject();
        // Also a mode that could not be stored: the box shows what is.
        if (column == ProjectSettings::DeviceConfigurationColumn) {
            // Without the blocker, showing the stored mode would count as a choice and bring up
            // the question of onBridgingModeSelected().
            const QSignalBlocker blocker(m_form->bridgingModeBox);
            syncBridgingMode();
        }
    });

    // After the connections, so that a change of the current row reaches onCurrentPresetChanged()
    // and makes that row the working preset.
    selectRow(0);
    // Has to come before syncModelFromProject(), which looks for the stored vendor among the box's
    // entries.
    updateVendorList();
    updateButtonState();
    updateBridgingModeList();
    updateModelUiVisibility();
    syncModelFromProject();
}

PresetOverviewWidget::~PresetOverviewWidget() = default;

void PresetOverviewWidget::setupForm()
{
    // The form holds plain pointers. The widgets belong to their Qt parents, which delete them.
    Form &f = *m_form;
    setObjectName(QStringLiteral("PresetOverviewWidget"));
    resize(250, 498);
    setMinimumSize(250, 220);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    f.vboxLayout = new QVBoxLayout(this);
    f.vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    // Narrow sides: the designer's left column fixes the page at 210 units
    // less 10 px, where the model name's placeholder must still fit.
    const QMargins margins = f.vboxLayout->contentsMargins();
    f.vboxLayout->setContentsMargins(2, margins.top(), 2, margins.bottom());

    f.deviceTypeSelector = new DeviceTypeSelector(this);
    f.deviceTypeSelector->setObjectName(QStringLiteral("deviceTypeSelector"));
    f.deviceTypeSelector->setToolTip(tr("Device Type"));
    f.vboxLayout->addWidget(f.deviceTypeSelector);

    // One container for the vendor, id and name rows, so that updateModelUiVisibility() can hide
    // them with a single call.
    f.modelUi = new QWidget(this);
    f.modelUi->setObjectName(QStringLiteral("modelUi"));
    f.formLayout_2 = new QFormLayout(f.modelUi);
    f.formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
    f.formLayout_2->setContentsMargins(0, 0, 0, 0);
    f.formLayout_2->setHorizontalSpacing(3);

    f.vendorLabel = new QLabel(tr("Vendor"), f.modelUi);
    f.vendorLabel->setObjectName(QStringLiteral("vendorLabel"));
    f.vendorComboBox = new QComboBox(f.modelUi);
    f.vendorComboBox->setObjectName(QStringLiteral("vendorComboBox"));
    f.formLayout_2->addRow(f.vendorLabel, f.vendorComboBox);

    f.idLabel = new QLabel(tr("Model Id"), f.modelUi);
    f.idLabel->setObjectName(QStringLiteral("idLabel"));
    f.modelIdSpinBox = new NumberSpinBox(f.modelUi);
    f.modelIdSpinBox->setObjectName(QStringLiteral("modelIdSpinBox"));
    // Zero cannot be entered. The upper end is the value for "no model", which has to be in range
    // because the box must be able to show it.
    f.modelIdSpinBox->setRange(1, ProjectSettings::NoModelId);
    f.modelIdSpinBox->setDisplayIntegerBase(16);
    // Stands only until updateModelIdDisplay() puts the vendor and type in front of the id.
    f.modelIdSpinBox->setPrefix(QStringLiteral("0x"));
    f.modelIdSpinBox->setToolTip(tr("Vendor Id : Type Id : Product Id"));
    f.formLayout_2->addRow(f.idLabel, f.modelIdSpinBox);

    f.modelLabel = new QLabel(tr("Model Name"), f.modelUi);
    f.modelLabel->setObjectName(QStringLiteral("modelLabel"));
    f.modelNameEdit = new QLineEdit(f.modelUi);
    f.modelNameEdit->setObjectName(QStringLiteral("modelNameEdit"));
    f.modelNameEdit->setMaxLength(modelNameLength);
    f.modelNameEdit->setValidator(new StorableTextValidator(f.modelNameEdit));
    f.modelNameEdit->setToolTip(tr("Name of the product"));
    f.modelNameEdit->setPlaceholderText(tr("Enter a name here"));
    dimPlaceholderText(f.modelNameEdit);
    f.formLayout_2->addRow(f.modelLabel, f.modelNameEdit);
    f.vboxLayout->addWidget(f.modelUi);

    f.bridgingModeBox = new QComboBox(this);
    f.bridgingModeBox->setObjectName(QStringLiteral("bridgingModeBox"));
    f.bridgingModeBox->setToolTip(tr("Bridging Mode"));
    f.vboxLayout->addWidget(f.bridgingModeBox);

    f.presetList = new OrvPresetListView(this);
    f.presetList->setObjectName(QStringLiteral("presetList"));
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted.
    f.presetList->setItemDelegate(new PresetNameDelegate(f.presetList));
    f.vboxLayout->addWidget(f.presetList);

    f.newButton = new QPushButton(QIcon(QStringLiteral(":/resources/mono/plus32.png")), tr("New"), this);
    f.newButton->setObjectName(QStringLiteral("newButton"));
    f.vboxLayout->addWidget(f.newButton);
}

// Gives -1 when no row is current, as an invalid index has row -1.
int PresetOverviewWidget::currentRow() const
{
    return m_form->presetList->currentIndex().row();
}

void PresetOverviewWidget::selectRow(int row)
{
    m_form->presetList->selectRow(row);
}

// Vendor and model

void PresetOverviewWidget::updateVendorList()
{
    QComboBox *box = m_form->vendorComboBox;
    // Adding the first item to an empty box makes it current. Unblocked, that would call
    // onVendorSelected() and store "no vendor" in the project before the real vendor is read
    // below.
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItem(vendorName(ProjectSchema::NoVendorId), ProjectSchema::NoVendorId);
    box->setItemData(0, QColor(attentionColour), Qt::ForegroundRole);
    for (int id = 1; id <= 4; ++id)
        box->addItem(vendorName(quint8(id)), id);
    // A stored vendor that is not in the list gives index -1, which leaves the box blank and does
    // not pretend another vendor.
    box->setCurrentIndex(box->findData(m_projectSettings->get(ProjectSettings::VendorIdColumn).toInt()));
}

void PresetOverviewWidget::onVendorSelected()
{
    // Read once, before anything is written: a reported change of the model id runs
    // syncModelFromProject(), which sets the box back to the vendor still stored.
    const int vendor = m_form->vendorComboBox->currentData().toInt();
    // The model that none stands for goes with the vendor that has none.
    m_presetManager->storeWhole([this, vendor] {
        // The range is checked before the cast because quint8 would wrap, turning 257 into 1. If
        // the model id cannot be written, the vendor is not tried.
        if (vendor >= 0 && vendor <= 255 && genericModelVendorIds.contains(quint8(vendor))
            && !m_projectSettings->set(ProjectSettings::ModelIdColumn, ProjectSettings::NoModelId))
            return false;
        return m_projectSettings->set(ProjectSettings::VendorIdColumn, vendor);
    });
}

void PresetOverviewWidget::syncModelFromProject()
{
    const Form &f = *m_form;
    // An id still waiting for its delay gives way to the stored one. Left running, the timer would
    // write the value just read back to the project.
    m_modelIdTimer->stop();
    {
        // Otherwise setValue() would start the timer again and a mere refresh would end in a
        // write.
        const QSignalBlocker blocker(f.modelIdSpinBox);
        f.modelIdSpinBox->setValue(m_projectSettings->modelId());
        // After setValue(), because the padding is worked out from the number of digits in the
        // box.
        updateModelIdDisplay();
    }
    {
        const QSignalBlocker blocker(f.modelNameEdit);
        f.modelNameEdit->setText(m_projectSettings->modelName());
    }
    const QSignalBlocker blocker(f.vendorComboBox);
    const int vendor = m_projectSettings->get(ProjectSettings::VendorIdColumn).toInt();
    f.vendorComboBox->setCurrentIndex(f.vendorComboBox->findData(vendor));
    f.vendorComboBox->setStyleSheet(vendor == ProjectSchema::NoVendorId ? attentionStyleSheet : QString());
}

// The box can only show its own number, so vendor, type and the id's leading zeros go into the
// prefix. Vendor 2, type 132 and id 0x1a give the prefix "0x02:0084:00", and the box's own two
// digits complete it to a four-digit id.
void PresetOverviewWidget::updateModelIdDisplay()
{
    QSpinBox *box = m_form->modelIdSpinBox;
    const int vendor = m_projectSettings->get(ProjectSettings::VendorIdColumn).toInt();
    const int type = m_projectSettings->get(ProjectSettings::DeviceTypeIdColumn).toInt();
    const int digits = QString::number(box->value(), 16).size();
    box->setPrefix(QStringLiteral("0x%1:%2:%3")
                       .arg(vendor, 2, 16, QLatin1Char('0'))
                       .arg(type, 4, 16, QLatin1Char('0'))
                       .arg(QString(qMax(0, 4 - digits), QLatin1Char('0'))));

    // A vendor outside 0 to 255 counts as none, so that the cast below cannot wrap it onto another
    // vendor's number.
    int genericVendor = ProjectSchema::NoVendorId;
    if (m_projectSettings->hasVendorColumns()) {
        const int stored = m_projectSettings->vendorId();
        genericVendor = stored < 0 || stored > 255 ? ProjectSchema::NoVendorId : stored;
    }
    // Vendors in this set go with the generic model only: onVendorSelected() resets the id for
    // them, and here the box is locked so that no other can be entered.
    box->setEnabled(!genericModelVendorIds.contains(quint8(genericVendor)));

    if (m_projectSettings->modelId() == ProjectSettings::NoModelId) {
        box->setStyleSheet(attentionStyleSheet);
        box->setToolTip(tr("Generic Model ID for device type,\nchange for DDD export."));
    } else {
        box->setStyleSheet(QString());
        box->setToolTip(tr("Vendor Id : Type Id : Product Id"));
    }
}

void PresetOverviewWidget::updateModelUiVisibility()
{
    // The projects of the two further families carry no model: they are
    // never exported as device definitions.
    m_form->modelUi->setVisible(!deviceTypesWithoutDddExport.contains(m_presetManager->deviceTypeId()));
}

// Bridging mode

void PresetOverviewWidget::updateBridgingModeList()
{
    QComboBox *box = m_form->bridgingModeBox;
    const int type = m_presetManager->deviceTypeId();
    // The old entries stay in the hidden box. That does no harm, as the list is cleared and
    // refilled before the box is used again for a type with modes.
    if (typesWithoutBridgingMode.contains(type)) {
        box->hide();
        return;
    }
    box->show();
    // Covers the clearing, the filling and the sync at the end, each of which can change the index
    // and would ask the user about a new bridging mode.
    const QSignalBlocker blocker(box);
    box->clear();
    const QList<BridgingEntry> entries = bridgingEntries(type);
    for (const BridgingEntry &entry : entries)
        box->addItem(tr(entry.text), entry.mode);
    syncBridgingMode();
}

// Sets no blocker itself, so a caller must hold one on the box, or the change of index opens the
// question.
void PresetOverviewWidget::syncBridgingMode()
{
    QComboBox *box = m_form->bridgingModeBox;
    const int mode = m_projectSettings->deviceConfiguration().value(ProjectSettings::BridgingModeKey).toInt(0);
    // findData() gives -1 for a mode the type does not offer, and the first entry is then shown.
    // Only the display changes; the stored mode stays as it is.
    box->setCurrentIndex(qMax(0, box->findData(mode)));
}

void PresetOverviewWidget::setBridgingMode(int mode)
{
    m_presetManager->setDeviceConfiguration(QJsonObject{{ProjectSettings::BridgingModeKey, mode}});
}

// The box already shows the new mode when this runs, while the project still holds the old one.
// Paths that do not adopt the choice therefore have to end in syncBridgingMode().
void PresetOverviewWidget::onBridgingModeSelected()
{
    const int mode = m_form->bridgingModeBox->currentData().toInt();
    PromptMessage message;
    message.icon = QMessageBox::Question;
    message.title = tr("Changing Device Configuration");
    message.text = tr("Should I convert the presets in the current project to the new bridging mode?");
    message.buttons = {PromptButton::custom(tr("Convert to New Configuration"), QMessageBox::AcceptRole),
                       PromptButton::custom(tr("Start a New Project"), QMessageBox::AcceptRole),
                       PromptButton::custom(tr("Cancel"), QMessageBox::RejectRole)};
    const int answer = Prompter::current().ask(this, message);
    // The answer is the button's position in the list above: 0 converts, 1 starts a new project,
    // and anything else falls through to the reset at the end.
    if (answer == 0) {
        setBridgingMode(mode);
        return;
    }
    // Guards the page, since the step passed on may run later, after a save, when the page could
    // be gone.
    QPointer<PresetOverviewWidget> self(this);
    if (answer == 1) {
        // True leaves the clearing to the step given here, which does it together with the mode.
        // The result is false only when the user backs out of the save question; true does not
        // mean that the step has run yet, as it may be queued behind the save.
        const bool replaced = m_projectManagement->newProject(true, [self, mode] {
            if (!self)
                return;
            // The mode and the emptied project are one change.
            PresetManager *presets = self->m_presetManager;
            presets->storeWhole([self, presets, mode] {
                return self && presets->setDeviceConfiguration(QJsonObject{{ProjectSettings::BridgingModeKey, mode}})
                       && presets->clearProject();
            });
        });
        if (replaced) {
            // After "Save" the change waits for the save and is dropped when
            // it fails: the box then shows what the project holds.
            m_presetManager->writeWorkingPresetChangesToDb([self] {
                if (!self)
                    return;
                const QSignalBlocker blocker(self->m_form->bridgingModeBox);
                self->syncBridgingMode();
            });
            return;
        }
    }
    const QSignalBlocker blocker(m_form->bridgingModeBox);
    syncBridgingMode();
}

// Presets

void PresetOverviewWidget::startAddingNewClonedPreset()
{
    QPointer<PresetOverviewWidget> self(this);
    // Edits of the current preset are written before the selection moves to the new row. The
    // working preset then serves as the clone's content.
    m_presetManager->writeWorkingPresetChangesToDb([self] {
        if (self)
            self->addNewPreset(false);
    });
}

void PresetOverviewWidget::startAddingNewDefaultPreset()
{
    // The new preset is added from a callback, and the page may no longer exist when that is
    // called.
    QPointer<PresetOverviewWidget> self(this);
    m_presetManager->writeWorkingPresetChangesToDb([self] {
        if (self)
            self->addNewPreset(true);
    });
}

void PresetOverviewWidget::addNewPreset(bool fromDefault)
{
    // Cleared however the steps end, exceptions included.
    struct AddingFlag
    {
        bool &flag;
        explicit AddingFlag(bool &f) : flag(f) { flag = true; }
        ~AddingFlag() { flag = false; }
    } adding(m_addingPreset);
    // Selecting the appended row moves the working preset's address there through
    // onCurrentPresetChanged(), so this comes before the defaults are loaded. For a clone the
    // working preset is left as it is.
    appendNewPresetRow();
    if (fromDefault)
        m_presetManager->loadDefaultPreset();
}

void PresetOverviewWidget::appendNewPresetRow()
{
    // Taken before the new row is selected, since it is the row to return to when naming is
    // cancelled.
    const int before = currentRow();
    if (!m_presetListModel->appendEmptyRow()) {
        qCritical() << "Appending a preset row failed:" << m_presetListModel->lastError().text();
        return;
    }
    // The pending row is the last one; onEditingFinished() and onCurrentPresetChanged() recognise
    // it by that position.
    const int last = m_presetListModel->rowCount() - 1;
    selectRow(last);
    // Escape takes the row back (the view reverts the model): the preset
    // selected before, not the row's neighbour, becomes current again.
    m_form->presetList->setReturnRow(before);
    // Only opens the editor. The preset is stored when the editor commits and onEditingFinished()
    // finds the row still pending.
    m_form->presetList->edit(m_presetListModel->index(last, 1));
}

// Serves two cases: naming the pending row, which inserts the working preset under that name, and
// renaming a stored preset.
void PresetOverviewWidget::onEditingFinished(QWidget *editor)
{
    auto *lineEdit = qobject_cast<QLineEdit *>(editor);
    const QString text = lineEdit ? lineEdit->text() : QString();
    const int row = currentRow();
    if (m_presetListModel->hasPendingRow() && row == m_presetListModel->rowCount() - 1) {
        // Raised anew, as addNewPreset() dropped the flag when it returned with the editor still
        // open. It has to cover the selection below and is lowered on each way out.
        m_addingPreset = true;
        QString name = text.trimmed();
        if (name.isEmpty())
            name = tr("<Unnamed Preset>");
        // A write that fails ends the run, once the list shows what the
        // project holds.
        if (!m_presetManager->storeWhole(
                [this, &name] { return m_presetListModel->savePresetToNewRow(name, m_presetManager->workingPreset()); })) {
            qCritical() << "onEditingFinished: setRecord failed:" << m_presetManager->failedWrite().text();
            m_addingPreset = false;
            return;
        }
        if (!m_presetListModel->select()) {
            qCritical() << "onEditingFinished: select failed:" << m_presetListModel->lastError();
            qFatal("Aborting programme.");
        }
        // Reading the list again can lose the current row, so the new preset is selected once
        // more, with the flag still up.
        selectRow(row);
        m_addingPreset = false;
        m_projectManagement->smudgeProject();
        return;
    }
    // A name the project cannot take ends the run, once the list shows
    // the name it holds.
    if (!m_presetManager->renamePreset(row, text)) {
        qCritical() << "Setting name in database failed:" << m_presetManager->failedWrite().text();
        return;
    }
    // The editor commits when it closes, also without a new name.
    if (text != m_currentName)
        m_projectManagement->smudgeProject();
    // Later commits compare with this name. After renaming "A" to "B", opening and closing the
    // editor again commits "B" and does not mark the project as changed.
    m_currentName = text;
}

void PresetOverviewWidget::onCurrentPresetChanged(const QModelIndex &index)
{
    // Worked out before the address changes below. With pending row 3 after rows 0 to 2, selecting
    // row 3 finds the old address and keeps the pending row; moving on from it finds address 3 and
    // clears it.
    const bool pendingIsWorking = m_presetListModel->hasPendingRow()
                                  && m_presetManager->workingPresetAddr().row == m_presetListModel->rowCount() - 1;
    m_currentName = m_presetListModel->presetName(index.row());
    // A null device marks the address as a preset of the project's own list.
    m_presetManager->setWorkingPresetAddr({nullptr, index.row()}, m_addingPreset);
    if (pendingIsWorking)
        m_presetListModel->clearPendingRow();
    updateButtonState();
}

void PresetOverviewWidget::deletePreset(int row)
{
    // Read before the deletion shifts the rows. With row 3 current, deleting row 1 selects 2 and
    // the same preset stays current; deleting row 3 itself selects 2, its predecessor. Deleting
    // row 0 while it is current stays at 0.
    const int current = currentRow();
    // Not deleted: the list shows the presets as they are (and a write that
    // failed ended the run).
    if (m_presetManager->deletePreset(row))
        selectRow(qMax(0, current < row ? current : current - 1));
    updateButtonState();
}

void PresetOverviewWidget::swapPresets(int rowA, int rowB)
{
    // The selection follows the preset, not the position: with row 1 current, swapping 1 and 2
    // selects 2, while a current row 0 stays.
    const int current = currentRow();
    if (m_presetManager->swapPresets(rowA, rowB))
        selectRow(current == rowA ? rowB : current == rowB ? rowA : current);
    updateButtonState();
}

void PresetOverviewWidget::onWorkingPresetAddrChanged(const Orv::PresetAddr &addr)
{
    m_cloneAction->setEnabled(!addr.device);
    // For a device's preset no row of the list is to be current. Otherwise the comparison with the
    // current row stops the round trip, because selecting a row itself sets the working address.
    if (addr.device)
        selectRow(-1);
    else if (addr.row != currentRow())
        selectRow(addr.row);
}

void PresetOverviewWidget::onProjectLoaded()
{
    selectRow(0);
    // The loaded project may have another device type and mode, so the entries are rebuilt and not
    // just the index set.
    updateBridgingModeList();
    syncModelFromProject();
}

void PresetOverviewWidget::restoreSelection()
{
    const Orv::PresetAddr addr = m_presetManager->workingPresetAddr();
    // With a device's preset as the working one, there is no row to go back to.
    if (!addr.device)
        selectRow(addr.row);
}

void PresetOverviewWidget::selectFirstPreset()
{
    selectRow(0);
}

// Changes no button: it only logs when the list has no current row.
void PresetOverviewWidget::updateButtonState()
{
    if (!m_form->presetList->currentIndex().isValid())
        qCritical() << "No reference preset selected. The UI state may be inconsistent.";
}
