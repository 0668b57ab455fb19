/*
 * Fills a settings page that ties each output to a measurement, a pre-FIR delay and a channel EQ,
 * and the whole device to one microphone distance. Edits of the metres box, the delay and the
 * automatic switch travel through the connector to the working preset, while the measurement boxes
 * are read and written by hand here. Changes the page makes to its own boxes run under m_updating,
 * so that they are not stored as the user's choice. The output widgets have to be built in
 * ascending order from output 0, because the output number indexes the widget lists.
 */
#include "basicconfigurationwidget.h"

#include "cautiousdoublespinbox.h"
#include "defaultflatmeasurementlistmodel.h"
#include "developereqtablemodel.h"
#include "devicepreset.h"
#include "eqeditor.h"
#include "measurementcleanupdialog.h"
#include "measurementimportui.h"
#include "measurementinfodisplay.h"
#include "namecombobox.h"
#include "orvderivedvalues.h"
#include "orvpresetcopy.h"
#include "prefirdelaycomponent.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "presetmanager.h"
#include "repolish.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "uipresetconnector.h"

#include <QDebug>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <limits>

namespace {

const QString outputTag = QStringLiteral("output");
const QString distanceTag = QStringLiteral("measurement-mic-distance");
const QString autoPreDelayTag = QStringLiteral("auto-pre-delay");
const QString algorithmIdTag = QStringLiteral("algorithm-id");
const QString crossoverFirTag = QStringLiteral("crossover-fir");
// Dynamic property that carries the output number on the boxes and buttons of an output, so that
// one slot can serve all outputs. senderOutput() reads it back.
const char outputProperty[] = "OutputNo";
// Metres are divided by this to give feet, so 3.048 m becomes 10 ft.
constexpr double metresPerFoot = 0.3048;

// Creates a box without parent and without a range. createGeneralWidget() sets the range and puts
// the box into a layout; until then the page's destructor is responsible for it.
CautiousDoubleSpinBox *distanceBox(const QString &objectName, const QString &suffix, double step)
{
    auto *box = new CautiousDoubleSpinBox;
    box->setObjectName(objectName);
    box->setSuffix(suffix);
    box->setDecimals(2);
    box->setSingleStep(step);
    // Without keyboard tracking valueChanged comes when the entry is finished. Otherwise typing
    // "12" would send 1 through the other two boxes first, and their answer would disturb the
    // typing.
    box->setKeyboardTracking(false);
    return box;
}

// At least 70 wide, and as wide as the style makes the caption with its icon.
void fitWidth(QPushButton *button)
{
    button->setMinimumWidth(70);
    // The fixed policy holds the width at the button's size hint, and the minimum of 70 takes over
    // for shorter captions. The vertical policy is passed on unchanged.
    button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
}

// The column shares for the channel EQ editor, which add up to 1.00: to widen one column, take the
// same amount from another. The list is built on the first call, and the returned reference stays
// valid afterwards.
const QList<double> &eqColumnWidths()
{
    static const QList<double> widths{0.09, 0.30, 0.22, 0.15, 0.15, 0.09};
    return widths;
}

} // namespace

// Sets the page's updating flag for its lifetime and restores what was
// there, also when an exception passes.
class BasicConfigurationWidget::UpdatingScope
{
public:
    // The old value is read before the body sets the flag. Scopes can therefore be nested: an
    // inner one finds true and puts true back, and only the outermost one clears the flag.
    explicit UpdatingScope(bool &flag)
        : m_flag(flag)
        , m_before(flag)
    {
        m_flag = true;
    }
    ~UpdatingScope() { m_flag = m_before; }
    // A copy would restore the flag a second time, possibly while another scope still relies on
    // it.
    UpdatingScope(const UpdatingScope &) = delete;
    UpdatingScope &operator=(const UpdatingScope &) = delete;

private:
    bool &m_flag;
    bool m_before;
};

// Creates the distance boxes and the switch before there is a layout for them, because the
// distance slots and the output widgets use them. They get their parent in createGeneralWidget().
BasicConfigurationWidget::BasicConfigurationWidget(PresetManager *presetManager, ProjectSettings *projectSettings,
                                                   QWidget *parent)
    : AbstractConfigurationWidget(presetManager, true, true, parent)
    , m_connector(new UiPresetConnector(workingPreset()))
    , m_presetManager(presetManager)
    , m_measurementModel(presetManager->measurementModel())
    , m_projectSettings(projectSettings)
    , m_metresBox(distanceBox(QStringLiteral("metresBox"), tr(" m"), 0.1))
    , m_millisecondsBox(distanceBox(QStringLiteral("millisecondsBox"), tr(" ms"), 0.1))
    , m_feetBox(distanceBox(QStringLiteral("feetBox"), tr(" ft"), 0.05))
    , m_automaticButton(new QPushButton(tr("Automatic Pre-FIR delay")))
    , m_import(MeasurementImportUI::importMeasurementFromUserFile)
{
    setObjectName(QStringLiteral("BasicConfigurationWidget"));
    // The connector's short addresses, such as the distance tag alone, are given relative to this
    // base, so it is set before any box is connected.
    m_connector->setBaseAddress(deviceAddress());
    m_connector->updateAllBoxes();
    m_automaticButton->setObjectName(QStringLiteral("automaticPreDelayButton"));
    m_automaticButton->setCheckable(true);

    // The metres box is the hub of the three: its slot sets the other two, and their slots set
    // only the metres box. Feet and milliseconds never set each other directly.
    connect(m_metresBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &BasicConfigurationWidget::onMicrophoneDistanceChanged_m);
    connect(m_feetBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &BasicConfigurationWidget::onMicrophoneDistanceChanged_ft);
    connect(m_millisecondsBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &BasicConfigurationWidget::onMicrophoneDistanceChanged_ms);

    // Before init() connects the refresh: a newly loaded preset shows or
    // hides the channel EQs first.
    connect(workingPreset(), &DevicePreset::valueChanged, this, &BasicConfigurationWidget::onPresetValueChanged);
    connect(workingPreset(), &DevicePreset::presetChanged, this,
            &BasicConfigurationWidget::afterOutputWidgetsInitialized);
}

BasicConfigurationWidget::~BasicConfigurationWidget()
{
    // The connector goes first, while the boxes it serves still exist.
    delete m_connector;
    // Before init() the general widgets have no parent yet.
    for (QWidget *widget : {static_cast<QWidget *>(m_metresBox), static_cast<QWidget *>(m_millisecondsBox),
                            static_cast<QWidget *>(m_feetBox), static_cast<QWidget *>(m_automaticButton)}) {
        // A box that has been laid out belongs to its parent, which deletes it.
        if (!widget->parent())
            delete widget;
    }
}

UiPresetConnector *BasicConfigurationWidget::connector() const
{
    return m_connector;
}

QString BasicConfigurationWidget::title() const
{
    return tr("Speakers");
}

// An empty function is accepted and leaves "New" without effect, since importMeasurement() tests
// it before calling.
void BasicConfigurationWidget::setImportFunction(ImportFunction import)
{
    m_import = std::move(import);
}

// An index of -1 stands for every index, so the "delay" pattern covers the delay of each output.
// The distance and the automatic switch belong to the device and are listed once.
const QList<TreeItemAddress> &BasicConfigurationWidget::copyValuePatterns()
{
    // The pre-FIR delay goes with the derived "delay": without it the
    // target's pre- and post-FIR delays would no longer add up to "delay".
    static const QList<TreeItemAddress> patterns{
        TreeItemAddress{deviceAddress(), outputTag, -1, "delay"},
        TreeItemAddress{deviceAddress(), outputTag, -1, "pre-fir-delay"},
        TreeItemAddress{deviceAddress(), autoPreDelayTag},
        TreeItemAddress{deviceAddress(), outputTag, -1, "measurement-id"},
        TreeItemAddress{deviceAddress(), distanceTag},
    };
    return patterns;
}

// EQ bands are copied as whole items, so their values need no patterns of their own in
// copyValuePatterns().
const QList<TreeItemAddress> &BasicConfigurationWidget::copyItemPatterns()
{
    static const QList<TreeItemAddress> patterns{TreeItemAddress{deviceAddress(), outputTag, -1, "eq", -1}};
    return patterns;
}

// Lays out the boxes made by the constructor, gives them their ranges and only then binds them to
// the preset. Adding them to the layouts also hands them to the group box, which ends the
// destructor's responsibility for them.
QWidget *BasicConfigurationWidget::createGeneralWidget()
{
    auto *box = new QGroupBox(tr("General"));
    box->setObjectName(QStringLiteral("generalBox"));
    auto *layout = new QVBoxLayout(box);
    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    // The label goes above the boxes: beside it, a page as narrow as the
    // designer's leaves the feet and milliseconds boxes too narrow for
    // their units.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto *distances = new QHBoxLayout;
    distances->setSpacing(2);
    // The stretch factors share the row 3:2:2: with 350 pixels to give away, metres gets about 150
    // and the others about 100 each.
    distances->addWidget(m_metresBox, 3);
    distances->addWidget(m_feetBox, 2);
    distances->addWidget(m_millisecondsBox, 2);
    form->addRow(tr("Measurement Mic Distance"), distances);
    layout->addLayout(form);
    layout->addWidget(m_automaticButton);

    // The feet and milliseconds views cover the whole metres range, or a
    // clamped view would write a shorter distance back.
    double minimum = 0.0;
    // The range from 0 to 100 m applies when the preset's description has no entry for the
    // distance.
    double maximum = 100.0;
    if (const TreeItemDescription *description = workingPreset()->itemDescription(distanceTag)) {
        minimum = description->min();
        maximum = description->max();
    }
    // The range is set before the box is connected to the preset. With the spin box's default
    // limit of 99.99, a stored distance of 100 m would be cut.
    m_metresBox->setRange(minimum, maximum);
    // The extra 0.01 is one unit of the last decimal and makes up for the rounding of the limit:
    // 100 m is 328.084 ft, so the feet box reaches to 328.09 instead of ending at 328.08.
    m_feetBox->setRange(minimum / metresPerFoot, maximum / metresPerFoot + 0.01);
    m_millisecondsBox->setRange(minimum / Orv::speedOfSound * 1000.0, maximum / Orv::speedOfSound * 1000.0 + 0.01);
    m_connector->connectBox(m_metresBox, {distanceTag});
    m_connector->connectBox(m_automaticButton, {autoPreDelayTag});
    return box;
}

// Builds the widgets of one output and appends them to the lists that are later indexed by output,
// so the calls must come for 0, 1, 2 and so on, once each. The call for the last output also
// connects the handling of list resets.
void BasicConfigurationWidget::buildOutputWidget(QWidget *container, int output)
{
    auto *layout = new QGridLayout(container);

    // Names of measurements are file names: the box keeps the page's width.
    auto *combo = new NameComboBox;
    combo->setObjectName(QStringLiteral("measurementCombo"));
    // All outputs' boxes share this one model, so a reset of the list reaches every one of them.
    combo->setModel(m_measurementModel);
    // Column 1 is the text shown; column 0 holds the measurement id that onMeasurementPicked()
    // stores.
    combo->setModelColumn(1);
    combo->setProperty(outputProperty, output);
    layout->addWidget(combo, 0, 0);

    auto *cleanUp = new QPushButton(QIcon(QStringLiteral("://resources/cleanup.png")), tr("Clean Up"));
    cleanUp->setObjectName(QStringLiteral("cleanUpButton"));
    cleanUp->setToolTip(tr("Remove unused measurements from project"));
    fitWidth(cleanUp);
    cleanUp->setProperty(outputProperty, output);
    layout->addWidget(cleanUp, 0, 1);

    auto *add = new QPushButton(QIcon(QStringLiteral("://resources/mono/plus32.png")), tr("New"));
    add->setObjectName(QStringLiteral("newButton"));
    add->setToolTip(tr("Add new measurement from file..."));
    fitWidth(add);
    add->setProperty(outputProperty, output);
    layout->addWidget(add, 0, 2);

    auto *info = new MeasurementInfoDisplay(m_measurementModel);
    info->setObjectName(QStringLiteral("measurementInfo"));
    // The display gets the present row and distance by hand, because the connections made further
    // down only carry later changes.
    info->setMeasurementRow(combo->currentIndex());
    info->setMeasurementDistance(m_millisecondsBox->value());
    layout->addWidget(info, 1, 0, 1, 3);

    auto *delay = new PreFirDelayComponent;
    delay->setObjectName(QStringLiteral("preFirDelayEditor"));
    layout->addWidget(delay, 2, 0, 1, 3);
    // Both addresses are copied into the state function, which runs long after this method has
    // returned. The delay stays visible in any case and can be edited only while the output's
    // crossover FIR is active and the automatic delay is off. With both switched on, it is shown
    // disabled.
    const TreeItemAddress activeAddress{outputAddress(output), crossoverFirTag, "active"};
    const TreeItemAddress automaticAddress{deviceAddress(), autoPreDelayTag};
    m_connector->connectBoxWithState(delay, {outputTag, output, "pre-fir-delay"},
                                     [activeAddress, automaticAddress](const UiPresetConnector::PresetProxy &preset) {
                                         const bool enabled = preset.value(activeAddress).toBool()
                                                              && !preset.value(automaticAddress).toBool();
                                         return enabled ? UiPresetConnector::ShownEnabled
                                                        : UiPresetConnector::ShownDisabled;
                                     });
    m_connector->watchBoxRange(delay);

    auto *eqBox = new QGroupBox(tr("Channel EQ"));
    eqBox->setObjectName(QStringLiteral("channelEqBox"));
    auto *eqLayout = new QVBoxLayout(eqBox);
    // Room above for the box's title, none around the editor otherwise.
    eqLayout->setContentsMargins(0, eqBox->style()->pixelMetric(QStyle::PM_LayoutTopMargin), 0, 0);
    // The page is the model's parent, so the model lives as long as the page does.
    auto *model = new DeveloperEqTableModel(this);
    auto *editor = new EqEditor;
    editor->setObjectName(QStringLiteral("channelEqEditor"));
    editor->setup(workingPreset(), model, QStringLiteral("EQ"), outputAddress(output), true);
    editor->setColumnWidths(eqColumnWidths());
    eqLayout->addWidget(editor);
    layout->addWidget(eqBox, 3, 0, 1, 3);
    // The lambda carries the output number itself, since the model that sends the signal has no
    // output property for senderOutput().
    connect(model, &EqTableModel::eqEffectivelyChanged, this, [this, output] { onChannelEqChanged(output); });

    connect(add, &QPushButton::clicked, this, &BasicConfigurationWidget::importMeasurement);
    connect(cleanUp, &QPushButton::clicked, this, &BasicConfigurationWidget::cleanUpMeasurements);
    // Slots run in the order of their connection, so the display follows the box before the page
    // reacts. If the page then moves the box on from row -1, a second signal brings the display
    // along.
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), info, &MeasurementInfoDisplay::setMeasurementRow);
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BasicConfigurationWidget::onMeasurementPicked);
    connect(m_millisecondsBox, qOverload<double>(&QDoubleSpinBox::valueChanged), info,
            &MeasurementInfoDisplay::setMeasurementDistance);

    m_measurementCombos.append(combo);
    m_cleanUpButtons.append(cleanUp);
    m_newButtons.append(add);
    m_infoDisplays.append(info);
    m_preFirDelayEditors.append(delay);
    m_channelEqBoxes.append(eqBox);
    m_channelEqEditors.append(editor);

    if (output == maxOutputs - 1) {
        // A refreshed list (an import, a clean-up) moves every box to its
        // first row on its own, which must not become the outputs' choice.
        // Connected after every box's own connection, so that the boxes are
        // put back from the preset once they are done.
        connect(m_measurementModel, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { m_measurementListResetting = true; });
        connect(m_measurementModel, &QAbstractItemModel::modelReset, this,
                &BasicConfigurationWidget::onMeasurementListReset);
    }
}

// Puts every box back to the id in the preset after the list has been reset.
void BasicConfigurationWidget::onMeasurementListReset()
{
    // Cleared first, because onMeasurementPicked() ignores everything while it is set, including
    // the selections made below.
    m_measurementListResetting = false;
    const UpdatingScope updating(m_updating);
    for (int output = 0; output < m_measurementCombos.size(); ++output) {
        // The fallback is needed here as well: for outputs the preset does not have,
        // onMeasurementPicked() returns early and would leave the box empty.
        if (!selectMeasurementFromPreset(output))
            m_measurementCombos.at(output)->setCurrentIndex(0);
    }
    // A box that ends on the same row sends no signal, although the measurement behind that row
    // may be another one, so the marks are checked explicitly.
    updateMicDistanceStyle();
}

// Gives 0 without a device item and is capped at maxOutputs, the number of outputs the page has
// widgets for.
int BasicConfigurationWidget::presentOutputs() const
{
    return workingPreset()->deviceItem() ? qMin(workingPreset()->outputCount(), maxOutputs) : 0;
}

// Works only in a slot that was called by a signal; a direct call has no sender and gives -1,
// which the callers reject. A sender without the property would read as output 0, so each widget
// connected to such a slot must carry it.
int BasicConfigurationWidget::senderOutput() const
{
    const QObject *from = sender();
    return from ? from->property(outputProperty).toInt() : -1;
}

// A preset without the item counts as id 0, the flat row. For an id the list lacks, the row is
// negative: the box is emptied, and the caller or onMeasurementPicked() shows row 0 instead.
bool BasicConfigurationWidget::selectMeasurementFromPreset(int output)
{
    const TreeItemAddress address{outputAddress(output), "measurement-id"};
    const int id = workingPreset()->hasItem(address) ? workingPreset()->value(address).toInt() : 0;
    const int row = m_measurementModel->rowForId(id);
    m_measurementCombos.at(output)->setCurrentIndex(row);
    return row >= 0;
}

// The result can be ignored here: a box that changes to no row signals -1, and
// onMeasurementPicked() then selects row 0 under the same flag.
void BasicConfigurationWidget::updateOutputWidget(int output)
{
    const UpdatingScope updating(m_updating);
    selectMeasurementFromPreset(output);
}

void BasicConfigurationWidget::updateGeneralWidgets()
{
    // While the connector fills the boxes, onPresetValueChanged() and onChannelEqChanged() return
    // at once, so that loading neither asks for another refresh nor resets an algorithm id.
    const UpdatingScope updating(m_updating);
    m_connector->updateAllBoxes();
}

// The channel EQs show only if the preset's description allows "eq" items below an output. Without
// a description they are hidden.
void BasicConfigurationWidget::afterOutputWidgetsInitialized()
{
    const PresetDescription *description = workingPreset()->description();
    const bool shown = description && description->maxChildren(outputTag, QStringLiteral("eq")) > 0;
    for (QGroupBox *box : qAsConst(m_channelEqBoxes))
        box->setVisible(shown);
}

void BasicConfigurationWidget::unblock()
{
    resetFirAlgorithmIds(workingPreset());
}

Orv::ConfigurationBlockReason BasicConfigurationWidget::blockReason() const
{
    return firAlgorithmBlockReason(workingPreset());
}

// Stores the id of a newly chosen row, whether the user picked it or importMeasurement() did.
// Changes during a list reset, and those of outputs the preset does not have, are ignored.
void BasicConfigurationWidget::onMeasurementPicked(int row)
{
    const int output = senderOutput();
    if (m_measurementListResetting || output < 0 || output >= presentOutputs()
        || output >= m_measurementCombos.size())
        return;
    if (row >= 0) {
        // The marks are updated even when the page itself moved the box, since they depend on the
        // rows shown and not on who chose them.
        updateMicDistanceStyle();
        const int id = m_measurementModel->index(row, 0).data().toInt();
        qDebug() << "measurement picked: row" << row << "(" << id << ")"
                 << "for output" << output;
        // While m_updating is set the row came from the preset, or stands in for an unknown id,
        // and writing it back could replace that id with 0.
        if (!m_updating)
            workingPreset()->setValue(TreeItemAddress{outputAddress(output), "measurement-id"}, id);
        return;
    }
    // The list was refreshed under the box. An id the list does not have
    // shows as the flat row but stays in the preset: the user has not
    // picked anything.
    const UpdatingScope updating(m_updating);
    if (!selectMeasurementFromPreset(output))
        m_measurementCombos.at(output)->setCurrentIndex(0);
}

void BasicConfigurationWidget::importMeasurement()
{
    const int output = senderOutput();
    if (output < 0 || output >= m_measurementCombos.size() || !m_import)
        return;
    const int row = m_import(tr("Import Measurement"), m_measurementModel, this);
    if (row < 0)
        return;
    // Deliberately not under m_updating: the change has to reach onMeasurementPicked() as a pick,
    // which writes the new measurement's id to the preset.
    m_measurementCombos.at(output)->setCurrentIndex(row);
}

// The boxes are not touched here. If the clean-up resets the list, onMeasurementListReset()
// restores them.
void BasicConfigurationWidget::cleanUpMeasurements()
{
    MeasurementCleanUpDialog dialog(m_presetManager, this);
    dialog.exec();
}

// Each setValue() below may call the other box's slot, which sets the metres box again. Rounding
// ends this: 1.00 m shows as 3.28 ft, which is 0.999744 m and rounds to 1.00 again, so the metres
// box sees no change.
void BasicConfigurationWidget::onMicrophoneDistanceChanged_m(double distance_m)
{
    const double seconds = distance_m / Orv::speedOfSound;
    m_feetBox->setValue(seconds * Orv::speedOfSound / metresPerFoot);
    m_millisecondsBox->setValue(seconds * 1000.0);
    // Comes last because the check reads the milliseconds box, which must hold the new distance by
    // then.
    updateMicDistanceStyle();
}

void BasicConfigurationWidget::onMicrophoneDistanceChanged_ms(double distance_ms)
{
    m_metresBox->setValue(distance_ms / 1000.0 * Orv::speedOfSound);
}

// The metres box has the last word: 3.30 ft is 1.00584 m, which becomes 1.01 m, and if that is a
// new value the feet box is then set to 3.31.
void BasicConfigurationWidget::onMicrophoneDistanceChanged_ft(double distance_ft)
{
    m_metresBox->setValue(distance_ft / Orv::speedOfSound * metresPerFoot * Orv::speedOfSound);
}

void BasicConfigurationWidget::updateMicDistanceStyle()
{
    const QList<QWidget *> boxes{m_millisecondsBox, m_metresBox, m_feetBox};
    // The largest double stands for "no measurement found"; it is still there after the loop if
    // every output shows the flat row.
    double earliest = std::numeric_limits<double>::max();
    const int n = qMin(presentOutputs(), int(m_measurementCombos.size()));
    for (int output = 0; output < n; ++output) {
        const int row = m_measurementCombos.at(output)->currentIndex();
        // An empty box is a passing state during a refresh. The old marks stay until the box gets
        // a row and this method runs again.
        if (row < 0) {
            qDebug() << "umds: No value set, returning. We'll be called again!";
            return;
        }
        const int id = m_measurementModel->index(row, 0).data().toInt();
        if (id != DefaultFlatMeasurementListModel::FlatId)
            earliest = qMin(earliest, m_measurementModel->impulseStartForId(id));
    }
    if (earliest == std::numeric_limits<double>::max()) {
        // No measurement to compare with: no mark may stay from an earlier one.
        for (QWidget *box : boxes) {
            box->setStyleSheet(QString());
            box->setToolTip(QString());
            setBoolPropertyAndRepolish(box, "isRangeViolated", false);
        }
        return;
    }
    const double distance = m_millisecondsBox->value();
    // The distance is compared as time. With the earliest impulse start at 10 ms, 8.00 to 10.00 ms
    // are accepted, 10.01 is too large and 7.99 too small.
    const bool tooLarge = distance > earliest;
    const bool tooSmall = distance < earliest - impulseStartTolerance_ms;
    QString tip;
    if (tooLarge) {
        tip = tr("Are you sure that this value is correct?\nIt is greater than the calculated Impulse Start.\n"
                 "The Measurement Mic Distance distance is needed\nfor latency normalisation in the FIR algorithm.");
    } else if (tooSmall) {
        tip = tr("Are you sure that this value is correct?\nIt is over 2 ms less than the calculated Impulse Start.\n"
                 "The Measurement Mic Distance is needed\nfor latency normalisation in the FIR algorithm.");
    } else {
        tip = tr("The Measurement Mic Distance is needed\nfor latency normalisation in the FIR algorithm.");
    }
    for (QWidget *box : boxes) {
        // Style sheets do not notice a changed dynamic property on their own, so the box has to be
        // repolished for the mark to appear or go.
        setBoolPropertyAndRepolish(box, "isRangeViolated", tooLarge || tooSmall);
        box->setToolTip(tip);
    }
}

// Only a changed algorithm id can alter whether the page is covered. The address is tested for
// being empty before its last tag is read.
void BasicConfigurationWidget::onPresetValueChanged(const TreeItemAddress &address)
{
    if (m_updating || address.isEmpty() || address.lastTag() != algorithmIdTag)
        return;
    refreshIfUnblocked();
}

void BasicConfigurationWidget::onChannelEqChanged(int output)
{
    if (m_updating)
        return;
    const TreeItemAddress address{outputAddress(output), crossoverFirTag};
    // Outputs without a crossover FIR have no algorithm id to reset, and item() is dereferenced
    // below.
    if (!workingPreset()->hasItem(address))
        return;
    workingPreset()->item(address)->setChildValue(algorithmIdTag, 0);
}

QString BasicConfigurationWidget::copyButtonText() const
{
    return tr("Copy Speaker Settings to ...");
}

void BasicConfigurationWidget::copySettingsTo(DevicePreset *target)
{
    Orv::copyValues(workingPreset(), target, copyValuePatterns());
    Orv::copyItems(workingPreset(), target, copyItemPatterns());
}
