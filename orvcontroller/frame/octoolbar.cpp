/*
 * Builds the controller's toolbar and connects it to the device, the current preset and the
 * synchronisation manager. The constructor creates the widgets with their actions disabled, and
 * setDevice() then fills them, makes most of the connections and asks for a first preset
 * synchronisation. User choices go to the manager or the device, and their signals come back to
 * refresh the widgets. Signal blockers and m_updatingGain keep such a refresh from being sent out
 * again as a new choice. updateActions() works out from link, device and name editing which preset
 * commands may run.
 */
#include "octoolbar.h"

#include "binarypresetexporter.h"
#include "commonconstants.h"
#include "device.h"
#include "devicepreset.h"
#include "inputselectormodel.h"
#include "ledindicator.h"
#include "monochromeicon.h"
#include "numberdoublespinbox.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresethelpers.h"
#include "plaintextprompt.h"
#include "presetxmlreader.h"
#include "presetxmlwriter.h"
#include "prompter.h"
#include "replacementfile.h"
#include "simplecommandrequest.h"
#include "syncmanager.h"
#include "treeitemaddress.h"
#include "uipresetconnector.h"
#include "userpresetsync.h"
#include "versionnumber.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>

#include <memory>

// Settings key of the last export path, which startLocation() reads and exportUserPreset() writes.
const char *const OcToolbar::userPresetPathKey = "userPresetPath";

namespace {

// The type id a preset file must carry for importUserPreset() to accept it.
constexpr int userPresetType = 6501;

const QString deviceTag = QStringLiteral("device");

// Where a preset keeps the name of its base preset. It feeds the suggested name for a new preset
// and the check made on import.
TreeItemAddress baseNameAddress()
{
    return TreeItemAddress{deviceTag, QStringLiteral("base"), QStringLiteral("name")};
}

// An absent item gives an empty string, so callers need not test for it themselves.
QString textAt(const DevicePreset &preset, const TreeItemAddress &address)
{
    return preset.hasItem(address) ? preset.value(address).toString() : QString();
}

// The input types that the user selects on the device itself ("Device
// Setting 1", "Device Setting 2", "Device Setting 1+2", "Device Setting 3",
// "Device Setting 4", "Device Setting 3+4").
bool isDeviceSettingInput(int type)
{
    return type == Orv::InputUser1 || type == Orv::InputUser2 || type == Orv::InputUserSum
        || type == Orv::InputUser3 || type == Orv::InputUser4 || type == Orv::InputUserSum34;
}

// The path of the last export if one is stored, otherwise the documents folder. Both file dialogs
// start here.
QString startLocation()
{
    return QSettings()
        .value(QLatin1String(OcToolbar::userPresetPathKey),
               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toString();
}

// Returns a titled box with an empty horizontal layout, which callers fill through layout(). A
// title 60 pixels wide gives a minimum width of 60 * 5 / 4 + 16 = 91.
QGroupBox *group(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    // A title wider than the group's contents (the lamp's "Sync State")
    // would be cut; the style sheet's title font is somewhat larger than
    // the one known here.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(title) * 5 / 4 + 16);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(3, 0, 3, 2);
    layout->setSpacing(3);
    return box;
}

} // namespace

OcToolbar::OcToolbar(DevicePreset *preset, SyncManager *syncManager, ORVDeviceConfigRepo *repo, bool developerMode,
                     QWidget *parent)
    : QWidget(parent)
    , m_preset(preset)
    , m_syncManager(syncManager)
    , m_repo(repo)
    , m_developerMode(developerMode)
    , m_userPresetIcon(monochromeIcon(QStringLiteral("smile32"), 0))
    , m_basePresetIcon(monochromeIcon(QStringLiteral("factory32"), 0))
    , m_inputSelectorModel(new InputSelectorModel(this))
    , m_saveNewAction(new QAction(monochromeIcon(QStringLiteral("plus32"), 1), tr("Save to New User Preset"), this))
    , m_revertAction(new QAction(monochromeIcon(QStringLiteral("download32"), 1), tr("Revert to this Preset"), this))
    , m_overwriteAction(
          new QAction(monochromeIcon(QStringLiteral("upload32"), 1), tr("Overwrite this User Preset"), this))
    , m_deleteAction(new QAction(monochromeIcon(QStringLiteral("minus32"), 1), tr("Delete this User Preset"), this))
    , m_exportAction(new QAction(tr("Export Current Preset to File..."), this))
    , m_importAction(new QAction(tr("Import Preset from File..."), this))
{
    // Must come first: the code below uses the input selector that setupForm() creates, and
    // setupForm() puts the actions made above into the menu.
    setupForm();
    // Nothing can be saved, deleted or imported until updateActions() has seen a device and a link
    // in sync.
    for (QAction *action : {m_saveNewAction, m_revertAction, m_overwriteAction, m_deleteAction, m_exportAction,
                            m_importAction})
        action->setEnabled(false);

    if (m_syncManager)
        connect(m_syncManager, &SyncManager::userInputChanged, this, &OcToolbar::setUserInput);
    m_inputSelector->setModel(m_inputSelectorModel);
    if (m_preset) {
        m_connector = new UiPresetConnector(m_preset);
        const TreeItemAddress inputTypes = Orv::contextAddress().subAddress(QStringLiteral("input-types"));
        // The selector always stays visible, but it accepts input only while the preset's context
        // lists at least one of the input types that are chosen on the device. It would have no
        // effect on a preset that lists none of them.
        m_connector->setStateFunction(m_inputSelector, [inputTypes](const UiPresetConnector::PresetProxy &proxy) {
            const QVariant value = proxy.value(inputTypes);
            // A missing or unconvertible value counts as an empty list and so leaves the selector
            // disabled.
            const QVector<int> types =
                value.canConvert<QVector<int>>() ? value.value<QVector<int>>() : QVector<int>();
            for (int type : types) {
                if (isDeviceSettingInput(type))
                    return UiPresetConnector::ShownEnabled;
            }
            return UiPresetConnector::ShownDisabled;
        });
    }
    // Connected after the model is installed, so that an index change caused by setModel() is not
    // taken for a choice of the user.
    connect(m_inputSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &OcToolbar::onInputSelectorChanged);
}

OcToolbar::~OcToolbar()
{
    // The connector is a child of the preset, which may outlive the toolbar;
    // it must not keep evaluating a selector that is gone.
    delete m_connector;
}

// Creates the widgets and lays them out from left to right. Signals are not connected here, and
// the menu button gets its icon and menu only in setDevice().
void OcToolbar::setupForm()
{
    setObjectName(QStringLiteral("OcToolbar"));
    resize(1024, 53);
    setMinimumHeight(50);
    setMaximumHeight(53);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    QGroupBox *nameGroup = group(tr("Device Name"), this);
    m_deviceNameEdit = new QLineEdit(nameGroup);
    m_deviceNameEdit->setObjectName(QStringLiteral("deviceNameEdit"));
    m_deviceNameEdit->setReadOnly(true);
    m_deviceNameEdit->setFixedWidth(200);
    nameGroup->layout()->addWidget(m_deviceNameEdit);
    layout->addWidget(nameGroup);

    QGroupBox *presetGroup = group(tr("Preset"), this);
    // The selector and the name field share one place of fixed size, so the toolbar does not shift
    // when naming starts or ends.
    m_presetStack = new QStackedWidget(presetGroup);
    m_presetStack->setObjectName(QStringLiteral("presetStack"));
    m_presetStack->setFixedSize(220, 26);
    m_presetSelector = new QComboBox(m_presetStack);
    m_presetSelector->setObjectName(QStringLiteral("presetSelector"));
    m_presetSelector->setFixedSize(220, 26);
    m_presetNameEdit = new QLineEdit(m_presetStack);
    m_presetNameEdit->setObjectName(QStringLiteral("presetNameEdit"));
    m_presetNameEdit->setMaxLength(23);
    // The order matters: the selector becomes page 0 and the name field page 1, the numbers that
    // the naming methods switch to.
    m_presetStack->addWidget(m_presetSelector);
    m_presetStack->addWidget(m_presetNameEdit);
    // A push button: it takes the style sheet's button colours, on which
    // the dark gear reads as on the combo box beside it.
    m_presetMenuButton = new QPushButton(presetGroup);
    m_presetMenuButton->setObjectName(QStringLiteral("presetMenuButton"));
    m_presetMenuButton->setMinimumSize(24, 26);
    m_presetMenuButton->setMaximumSize(26, 26);
    // Hides the arrow Qt draws on a button with a menu, for which a button of 26 pixels has no
    // space beside its icon.
    m_presetMenuButton->setStyleSheet(QStringLiteral("QPushButton::menu-indicator { image: none; width: 0px; }"));
    presetGroup->layout()->addWidget(m_presetStack);
    presetGroup->layout()->addWidget(m_presetMenuButton);
    layout->addWidget(presetGroup);

    m_presetMenu = new QMenu(this);
    m_presetMenu->setObjectName(QStringLiteral("presetMenu"));
    m_presetMenu->addAction(m_saveNewAction);
    m_presetMenu->addAction(m_revertAction);
    m_presetMenu->addAction(m_overwriteAction);
    m_presetMenu->addAction(m_deleteAction);
    m_presetMenu->addSeparator();
    m_presetMenu->addAction(m_exportAction);
    m_presetMenu->addAction(m_importAction);

    QGroupBox *inputGroup = group(tr("Input"), this);
    m_inputSelector = new QComboBox(inputGroup);
    m_inputSelector->setObjectName(QStringLiteral("inputSelector"));
    m_inputSelector->setFixedWidth(120);
    inputGroup->layout()->addWidget(m_inputSelector);
    layout->addWidget(inputGroup);

    QGroupBox *syncGroup = group(tr("Sync State"), this);
    m_linkIndicator = new LedIndicator(syncGroup);
    m_linkIndicator->setObjectName(QStringLiteral("linkIndicator"));
    m_linkIndicator->setFixedSize(26, 26);
    m_linkIndicator->lampSize = QSize(20, 20);
    syncGroup->layout()->addWidget(m_linkIndicator);
    layout->addWidget(syncGroup);

    QGroupBox *gainGroup = group(tr("Master Gain"), this);
    m_muteButton = new QPushButton(gainGroup);
    m_muteButton->setObjectName(QStringLiteral("muteButton"));
    m_muteButton->setCheckable(true);
    m_muteButton->setToolTip(tr("Master Mute"));
    m_muteButton->setProperty("buttonstyle", QStringLiteral("mute"));
    // The On images belong to the checked, muted state. The disabled pair keeps mute recognisable
    // while the button cannot be used.
    QIcon speaker;
    speaker.addFile(QStringLiteral(":/speaker"), QSize(), QIcon::Normal, QIcon::Off);
    speaker.addFile(QStringLiteral(":/speakermute"), QSize(), QIcon::Normal, QIcon::On);
    speaker.addFile(QStringLiteral(":/speaker-disabled"), QSize(), QIcon::Disabled, QIcon::Off);
    speaker.addFile(QStringLiteral(":/speakermute-disabled"), QSize(), QIcon::Disabled, QIcon::On);
    m_muteButton->setIcon(speaker);
    m_masterGainBox = new NumberDoubleSpinBox(gainGroup);
    m_masterGainBox->setObjectName(QStringLiteral("masterGainBox"));
    m_masterGainBox->setDecimals(1);
    m_masterGainBox->setRange(-80.0, 20.0);
    m_masterGainBox->setSuffix(QStringLiteral(" dB"));
    // A typed gain is reported once it is complete. With tracking on, typing -12 would first send
    // -1 to the device.
    m_masterGainBox->setKeyboardTracking(false);
    m_masterGainSlider = new QSlider(Qt::Horizontal, gainGroup);
    m_masterGainSlider->setObjectName(QStringLiteral("masterGainSlider"));
    // The slider holds whole numbers, so it counts tenths of a decibel: -800 to 200 stands for the
    // box's -80.0 to 20.0 dB. The steps below are then 1 dB and 5 dB.
    m_masterGainSlider->setRange(-800, 200);
    m_masterGainSlider->setSingleStep(10);
    m_masterGainSlider->setPageStep(50);
    gainGroup->layout()->addWidget(m_muteButton);
    gainGroup->layout()->addWidget(m_masterGainBox);
    gainGroup->layout()->addWidget(m_masterGainSlider);
    // The stretch factor gives the gain group the width the other groups leave over, so the slider
    // grows with the window.
    layout->addWidget(gainGroup, 1);
}

// Stores the device, fills the widgets and makes the connections. A null device is only stored.
// The connections are added on each call with a device and not undone, so the method is meant to
// be called once with one.
void OcToolbar::setDevice(Device *device)
{
    m_device = device;
    if (!device)
        return;

    m_presetMenuButton->setIcon(monochromeIcon(QStringLiteral("gear32"), 0));
    m_presetMenuButton->setMenu(m_presetMenu);
    updatePresetSelector();

    connect(device, &Device::activePresetPositionChanged, this, &OcToolbar::onActivePresetPositionChanged);
    connect(device, &Device::deviceDataChanged, this, &OcToolbar::updateDeviceName);
    connect(device, &Device::retrievedPresetList, this, &OcToolbar::updatePresetSelector);

    connect(m_presetSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &OcToolbar::onPresetSelected);
    // A slider move is not sent from here. It sets the box, whose own handler sends the gain: -125
    // on the slider becomes -12.5 dB in the box.
    connect(m_masterGainSlider, &QSlider::valueChanged, this,
            [this](int value) { m_masterGainBox->setValue(value / 10.0); });
    connect(m_masterGainBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double gain) {
        // Without the blocker, setting the slider would call back into the box.
        const QSignalBlocker blocker(m_masterGainSlider);
        // Rounded rather than cut, because a decimal gain times ten may fall just short of the
        // whole number.
        m_masterGainSlider->setValue(qRound(gain * 10));
        // False while onMasterGainChanged() fills in a value reported by the manager, which must
        // not be sent back.
        if (!m_updatingGain)
            sendMasterGain();
    });
    connect(m_muteButton, &QPushButton::toggled, this, [this] {
        if (!m_updatingGain)
            sendMasterGain();
    });

    if (m_syncManager) {
        // Runs after the box is connected to the slider, so that the first gain moves the slider
        // too, while m_updatingGain keeps it from being sent.
        onMasterGainChanged(m_syncManager->masterGain(), m_syncManager->masterMute());
        connect(m_syncManager, &SyncManager::linkStateChanged, this, &OcToolbar::updateLinkIndicator);
        connect(m_syncManager, &SyncManager::masterGainChanged, this, &OcToolbar::onMasterGainChanged);
    }

    connect(m_saveNewAction, &QAction::triggered, this, &OcToolbar::startNewPresetName);
    // editingFinished comes on Enter and also when the field loses focus, so clicking elsewhere
    // submits the name as well. Escape is caught by the event filter installed next.
    connect(m_presetNameEdit, &QLineEdit::editingFinished, this, &OcToolbar::finishNewPresetName);
    m_presetNameEdit->installEventFilter(this);
    connect(m_deleteAction, &QAction::triggered, this, &OcToolbar::deleteCurrentPreset);
    // Reverting means recalling the preset that is already selected, which replaces the edits with
    // the stored version.
    connect(m_revertAction, &QAction::triggered, this, [this] {
        if (m_syncManager)
            m_syncManager->recallPreset(listIndex(m_presetSelector->currentIndex()));
    });
    if (m_syncManager)
        connect(m_overwriteAction, &QAction::triggered, m_syncManager, &SyncManager::overwriteCurrentPreset);
    connect(m_exportAction, &QAction::triggered, this, &OcToolbar::exportUserPreset);
    connect(m_importAction, &QAction::triggered, this, &OcToolbar::importUserPreset);

    // From here on the widgets are brought to the device's present state, since the signals
    // connected above report only later changes.
    updateDeviceName();
    setUserInput(Orv::userInputForDevice(device));
    updateLinkIndicator();
    // Last, so that whatever the synchronisation reports finds the connections in place.
    if (m_syncManager)
        m_syncManager->resyncPreset();
}

void OcToolbar::updateDeviceName()
{
    if (m_device)
        m_deviceNameEdit->setText(m_device->name());
}

void OcToolbar::onActivePresetPositionChanged(int index, bool dirty)
{
    // Must run before the selector is refreshed, because it compares the new index with the one
    // still shown. If 2 is shown, (2, dirty) is only an edit of the current preset and needs no
    // synchronisation, while (3, dirty) or (2, clean) means the device's contents may differ from
    // those held here.
    if (m_syncManager && (index != listIndex(m_presetSelector->currentIndex()) || !dirty))
        m_syncManager->resyncPreset();
    updatePresetSelector();
    updateActions();
}

void OcToolbar::onPresetSelected(int item)
{
    // The item's position in the selector is not its index in the device's list, so it is
    // translated first.
    const int index = listIndex(item);
    qDebug() << "Recalling preset" << index << "...";
    if (m_syncManager)
        m_syncManager->recallPreset(index);
}

// Reads the list index that updatePresetSelector() stored with the item. Without an item, as when
// nothing is selected, the result is -1.
int OcToolbar::listIndex(int item) const
{
    const QVariant index = m_presetSelector->itemData(item);
    return index.isValid() ? index.toInt() : -1;
}

void OcToolbar::onInputSelectorChanged()
{
    const auto input = Orv::UserInputType(m_inputSelector->currentData(Qt::UserRole).toInt());
    qDebug() << "Setting input" << Orv::userInputName(input) << "...";
    if (m_syncManager)
        m_syncManager->selectInput(input);
}

// Shows the input reported by the manager or read from the device. The offered inputs are rebuilt
// each time, one byte per input, and without a device the list is empty.
void OcToolbar::setUserInput(Orv::UserInputType input)
{
    // Both the new list and the new index could emit currentIndexChanged, which would ask the
    // manager to select an input again.
    const QSignalBlocker blocker(m_inputSelector);
    QByteArray codes;
    if (m_device) {
        for (Orv::UserInputType offered : Orv::userInputsForDevice(m_device->deviceData()))
            codes.append(char(offered));
    }
    m_inputSelectorModel->setInputs(codes);
    // An input that is not offered gives index -1 and leaves the selector without a choice.
    m_inputSelector->setCurrentIndex(m_inputSelector->findData(int(input), Qt::UserRole));
}

void OcToolbar::onMasterGainChanged(double gain, bool mute)
{
    // A flag rather than signal blockers: the box must still emit, because its handler is what
    // moves the slider. Only the sending is held back.
    m_updatingGain = true;
    m_masterGainBox->setValue(gain);
    m_muteButton->setChecked(mute);
    m_updatingGain = false;
}

// Gain and mute go out together, so a change of either one sends the present state of both.
void OcToolbar::sendMasterGain()
{
    if (m_syncManager)
        m_syncManager->setMasterGain(m_masterGainBox->value(), m_muteButton->isChecked());
}

void OcToolbar::updateLinkIndicator()
{
    // Without a manager the lamp shows the out-of-sync state.
    const int state = m_syncManager ? m_syncManager->linkState() : SyncManager::LinkOutOfSync;
    switch (state) {
    case SyncManager::LinkInSync:
        m_linkIndicator->brush = QColor(50, 120, 179);
        m_linkIndicator->setToolTip(tr("In Sync"));
        break;
    case SyncManager::LinkSynchronizing:
        m_linkIndicator->brush = QColor(255, 172, 58);
        m_linkIndicator->setToolTip(tr("Synchronizing..."));
        break;
    default:
        m_linkIndicator->brush = QColor(Qt::red);
        m_linkIndicator->setToolTip(tr("Out of Sync"));
        break;
    }
    m_linkIndicator->update();
    // The link state is one of the conditions for the menu's actions, so they follow each change
    // of it.
    updateActions();
    // When the link is lost, the selector returns to the preset the device last reported as
    // active, in case a recall chosen here did not go through.
    if (state == SyncManager::LinkOutOfSync)
        updatePresetSelector();
}

// Compares against the first firmware version accepted for user presets. Without a device the
// answer is no.
bool OcToolbar::firmwareSupportsUserPresets() const
{
    return m_device && m_device->firmwareVersion() >= VersionNumber(0, 9, 9, 103);
}

// Recomputes each action from the present state, so it can be called after any change. It has to
// be called whenever the link, the active preset or m_editingName changes.
void OcToolbar::updateActions()
{
    const bool supported = firmwareSupportsUserPresets();
    const bool inSync = m_syncManager && m_syncManager->linkState() == SyncManager::LinkInSync;
    const std::optional<PresetPosition> active = m_device ? m_device->activePosition() : std::nullopt;
    // The flag marks a user preset. Base presets have it unset, and overwriting and deleting stay
    // disabled for them.
    const bool userActive = active && active->flag;
    const bool dirty = m_device && m_device->isActivePresetDirty();
    const bool room = m_device && m_device->presetList().activeSlot() != 0;
    // Shared by all six actions. Including m_editingName keeps a second command from starting
    // while a name is being typed.
    const bool ready = inSync && !m_editingName && supported;

    m_presetMenuButton->setEnabled(supported);
    m_presetMenuButton->setToolTip(supported ? QString() : tr("Firmware on Device doesn't support User Presets"));
    // Saving as new and importing both add a preset, so these two also depend on room.
    m_saveNewAction->setEnabled(ready && room);
    m_revertAction->setEnabled(ready && dirty);
    // Overwriting needs a user preset with changes. Reverting needs only the changes, so it works
    // on an edited base preset too.
    m_overwriteAction->setEnabled(ready && userActive && dirty);
    m_deleteAction->setEnabled(ready && userActive);
    m_exportAction->setEnabled(ready);
    m_importAction->setEnabled(ready && room);
}

// Rebuilds the selector from the device's list. With four entries of which number 1 is the working
// slot, the items 0, 1 and 2 carry the list indexes 0, 2 and 3; an active index of 2 is then found
// at item 1.
void OcToolbar::updatePresetSelector()
{
    if (!m_device)
        return;
    // Clearing and refilling changes the current index, which would otherwise recall a preset on
    // the device.
    const QSignalBlocker blocker(m_presetSelector);
    m_presetSelector->clear();
    const DevicePresetList list = m_device->presetList();
    const int active = m_device->activePresetIndex();
    const bool dirty = m_device->isActivePresetDirty();
    const bool icons = firmwareSupportsUserPresets();
    for (int i = 0; i < list.count(); ++i) {
        // Slot 255 is what the device runs, never a preset to recall, should
        // a device list it.
        const PresetPosition position = list.positionAt(i);
        if (position.slot == PresetPosition::workingSlot)
            continue;
        QString text = list.nameAt(i);
        // The asterisk marks unsaved changes. It is part of the item's text, which matters where
        // that text is used as a name.
        if (i == active && dirty)
            text += QLatin1Char('*');
        if (icons)
            m_presetSelector->addItem(position.flag ? m_userPresetIcon : m_basePresetIcon, text, i);
        else
            m_presetSelector->addItem(text, i);
    }
    // Looked up by the stored index because skipped entries shift the positions. No active preset,
    // or one not listed, leaves nothing selected.
    m_presetSelector->setCurrentIndex(active < 0 ? -1 : m_presetSelector->findData(active));
}

void OcToolbar::deleteCurrentPreset()
{
    // The position is optional and is dereferenced below, so it has to be present.
    if (!m_device || !m_device->activePosition())
        return;
    SimpleCommandRequest *request = m_device->deletePreset(*m_device->activePosition());
    // Copied now, so that the message shown after a later failure does not depend on the device
    // still being there.
    const QString name = m_device->name();
    connect(request, &BasicRequest::failed, this, [this, name] {
        askPlainText(this, QMessageBox::Critical, tr("Failed Deleting User Preset"),
                     tr("The preset could not be deleted from %1.").arg(name));
    });
}

// Swaps the selector for the name field and proposes "My " followed by the base preset's name.
// Nothing is stored until finishNewPresetName() runs.
void OcToolbar::startNewPresetName()
{
    // Set before updateActions(), which disables the menu's actions while it is true.
    m_editingName = true;
    m_presetStack->setCurrentIndex(1);
    updateActions();
    QString baseName;
    if (m_preset) {
        baseName = textAt(*m_preset, baseNameAddress());
    }
    m_presetNameEdit->setText(DevicePreset::sanitizeName(QStringLiteral("My ") + baseName));
    m_presetNameEdit->setFocus();
    // Selected as a whole, so that typing replaces the proposal.
    m_presetNameEdit->selectAll();
}

void OcToolbar::finishNewPresetName()
{
    // Showing page 0 hides the field, which then loses focus and may emit editingFinished again.
    // The cleared flag stops that second call from submitting the preset twice.
    if (!m_editingName)
        return;
    m_editingName = false;
    m_presetStack->setCurrentIndex(0);
    updateActions();
    // What the user typed is cleaned as any stored name is, so that an empty,
    // too long or odd name never reaches the device.
    if (m_syncManager)
        m_syncManager->submitCurrentAsNewPreset(DevicePreset::sanitizeName(m_presetNameEdit->text()));
}

void OcToolbar::leaveNameEditing()
{
    // Cleared before the page changes: the field's loss of focus would otherwise reach
    // finishNewPresetName() and save the name the user just gave up.
    m_editingName = false;
    m_presetStack->setCurrentIndex(0);
    updateActions();
}

bool OcToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the name field cancels. The key is consumed, so it does not travel on to the
    // window; other events pass unchanged.
    if (watched == m_presetNameEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        leaveNameEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Writes a renamed copy of the current preset to a chosen file, as XML or, in developer mode and
// with the matching ending, in binary form. Failures of either kind leave written false and end in
// one message.
void OcToolbar::exportUserPreset()
{
    if (!m_preset || !m_device)
        return;
    const QString filter = m_developerMode ? tr("User Presets (*.oxp);;Binary for Debugging (*.bin)")
                                           : tr("User Presets (*.oxp)");
    const QString fileName =
        Prompter::current().saveFileName(this, tr("Export User Preset..."), startLocation(), filter);
    // An empty name means that the dialog was cancelled.
    if (fileName.isEmpty())
        return;

    // The export name is set on a clone, so the preset being edited keeps its own.
    std::unique_ptr<DevicePreset> copy(m_preset->clone());
    // An edited preset no longer matches the one listed, so it is named after the device. For an
    // unedited one the selector's text is the plain name, as the asterisk is added only to an
    // edited preset.
    const QString name = m_device->isActivePresetDirty()
        ? DevicePreset::sanitizeName(tr("Export from %1").arg(m_deviceNameEdit->text()))
        : m_presetSelector->currentText();
    // A name read from the device's list may hold characters that a stored
    // name may not.
    copy->setName(DevicePreset::isValidName(name) ? name : DevicePreset::sanitizeName(name));

    bool written = false;
    // The save dialog keeps an ending typed in capitals.
    if (m_developerMode && fileName.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive)) {
        // The exception is caught here so that the path is still remembered and the user still
        // gets the message below.
        try {
            written = BinaryPresetExporter(m_repo).exportBinary(*copy, fileName);
        } catch (const std::exception &error) {
            qWarning() << "Exporting" << fileName << "failed:" << error.what();
        }
    } else {
        // Written beside the chosen file and renamed over it once complete;
        // what exports to that file cut short left there goes first.
        try {
            // The whole document is built before the file is opened, so a preset that cannot be
            // written out leaves the chosen file untouched.
            const QByteArray document = PresetXmlWriter::writeToArray(*copy);
            ReplacementFile file(fileName);
            // Each step runs only if the one before succeeded, so a partly written document is
            // never committed over the old file.
            written = file.open(0666) && file.write(document) && file.commit();
            if (!written)
                qWarning() << "Exporting" << fileName << "failed:" << file.errorString();
        } catch (const std::exception &error) {
            qWarning() << "Exporting" << fileName << "failed:" << error.what();
        }
    }
    // Remembered even after a failure, so the next dialog opens at the same place.
    QSettings().setValue(QLatin1String(userPresetPathKey), fileName);
    if (!written)
        askPlainText(this, QMessageBox::Critical, tr("Error Exporting Preset"),
                     tr("The preset could not be exported to %1.").arg(fileName));
}

void OcToolbar::refuseImport(const QString &text)
{
    // Names of files, presets and devices may hold anything, markup included.
    askPlainText(this, QMessageBox::Critical, tr("Error Importing Preset"), text);
}

// Reads a preset file and submits it as a new user preset. It must be readable, of the right type
// and based on a preset this device holds at the same position; the first test that fails shows
// its reason and ends the import.
void OcToolbar::importUserPreset()
{
    if (!m_device || !m_syncManager)
        return;
    const QString fileName = Prompter::current().openFileName(this, tr("Import User Preset..."), startLocation(),
                                                              tr("User Presets (*.oxp)"));
    if (fileName.isEmpty())
        return;

    // Stays null if reading throws or yields nothing. Both cases are refused after the block,
    // which also closes the file before any message is shown.
    std::unique_ptr<DevicePreset> imported;
    {
        QFile file(fileName);
        try {
            imported.reset(PresetXmlReader::loadPreset(&file, m_repo));
        } catch (const std::exception &error) {
            qWarning() << "Reading" << fileName << "failed:" << error.what();
        }
    }
    if (!imported) {
        refuseImport(tr("The preset file %1 could not be read.").arg(fileName));
        return;
    }
    if (imported->presetTypeId() != userPresetType) {
        refuseImport(tr("The preset \"%1\" is not of a supported type.").arg(imported->name()));
        return;
    }
    // The file names its base preset by position and by name. Both must fit: if the device has no
    // preset at that position, or one with another name, the settings would be applied on top of
    // the wrong base.
    const PresetPosition base = Orv::basePresetReference(imported.get());
    const QString baseName = textAt(*imported, baseNameAddress());
    const QString found = m_device->presetList().nameOf(base);
    // The file gives names back as its reader does (a name that ends in a
    // blank comes back without it), so the device's name is compared the
    // same way: a file the toolbar wrote imports again.
    if (found.isNull() || PresetXmlReader::textAsRead(found) != PresetXmlReader::textAsRead(baseName)) {
        qDebug() << "Preset file" << fileName << "refers to" << baseName << "at" << base.slot << "; device"
                 << m_device->name() << "has" << found << "at this index";
        refuseImport(tr("The preset \"%1\" refers to a base preset that is not found on the device \"%2\".")
                         .arg(imported->name(), m_device->name()));
        return;
    }
    // Ownership passes to the manager, so imported must not be used after this.
    m_syncManager->submitNewUserPreset(std::move(imported));
}
