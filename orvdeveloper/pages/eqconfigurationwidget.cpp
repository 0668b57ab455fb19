/*
 * Builds the page that edits the levels, delays and EQ bands of the working preset: a tab per
 * input, and a mute, gain and delay per output. Each box is bound once to a preset address through
 * the connector, which from then on keeps box and preset in step. The input containers are built
 * up front for the largest number of inputs; a later structure change only takes them out of the
 * tab widget or puts them back. So createGeneralWidget() has to run before updateInputTabs(),
 * which indexes those containers. Copying to another preset bypasses the widgets and works on
 * preset addresses.
 */
#include "eqconfigurationwidget.h"

#include "cautiousdoublespinbox.h"
#include "commonconstants.h"
#include "delayeditor.h"
#include "developereqtablemodel.h"
#include "devicepreset.h"
#include "eqeditor.h"
#include "orvpresetcopy.h"
#include "presetaddresses.h"
#include "uipresetconnector.h"
#include "zevexception.h"

#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString inputTag = QStringLiteral("input");
// Both inputType() and onPresetValueChanged() build on this tag, so the tab text read at a rebuild
// and the one set on a change come from the same item.
const QString inputTypeTag = QStringLiteral("inputtype");

// The editors' filters: room bands carry "is-special" true.
constexpr int roomBandFilter = 1;
// addEditor also compares with this value to pick object names; a filter of any other value gets
// the room names.
constexpr int masterBandFilter = 2;

// The six fractions add up to 1.00, so widening one column means taking the same share from
// another.
const QList<double> &eqColumnWidths()
{
    static const QList<double> widths{0.09, 0.30, 0.22, 0.15, 0.15, 0.09};
    return widths;
}

// Sets no range: callers pass the box to watchBoxRange() for that. The box has no parent until a
// form layout takes it.
CautiousDoubleSpinBox *gainBox(const QString &objectName)
{
    auto *box = new CautiousDoubleSpinBox;
    box->setObjectName(objectName);
    box->setSuffix(EqConfigurationWidget::tr(" dB"));
    box->setDecimals(1);
    // A typed value is written on Enter only: written digit by digit, the
    // preset's answer to "-6" could reformat the box while "-6.5" is typed.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

EqConfigurationWidget::EqConfigurationWidget(PresetManager *presetManager, QWidget *parent)
    : AbstractConfigurationWidget(presetManager, false, false, parent)
    , m_connector(new UiPresetConnector(workingPreset()))
    , m_inputTabWidget(new QTabWidget)
{
    setObjectName(QStringLiteral("EqConfigurationWidget"));
    m_inputTabWidget->setObjectName(QStringLiteral("inputTabWidget"));
    // Set before any box is connected, so that the bindings can use short addresses such as
    // {"output", 2, "gain"}.
    m_connector->setBaseAddress(deviceAddress());
    m_connector->updateAllBoxes();
    // A rebuild of the tabs changes the index as well, so listeners can see -1 or 0 before the
    // earlier tab is restored.
    connect(m_inputTabWidget, &QTabWidget::currentChanged, this, &EqConfigurationWidget::currentInputChanged);
}

EqConfigurationWidget::~EqConfigurationWidget()
{
    delete m_connector;
    // Before init() the tab widget has no parent yet.
    if (!m_inputTabWidget->parent())
        delete m_inputTabWidget;
}

UiPresetConnector *EqConfigurationWidget::connector() const
{
    return m_connector;
}

QString EqConfigurationWidget::title() const
{
    return tr("EQ / Gain");
}

// Tab index and input number are the same, because updateInputTabs() adds the inputs from 0
// upwards without gaps; -1 means no tabs.
int EqConfigurationWidget::currentInput() const
{
    return m_inputTabWidget->currentIndex();
}

void EqConfigurationWidget::setCurrentInput(int input)
{
    m_inputTabWidget->setCurrentIndex(input);
}

// A type without an entry in the table yields an empty text.
QString EqConfigurationWidget::inputTabText(int inputType)
{
    return Orv::hardwareInputNames.value(Orv::HardwareInput(inputType));
}

// The -1 stands in place of an output index. Delays and the input gain are in neither pattern
// list, so a copy does not take them.
const QList<TreeItemAddress> &EqConfigurationWidget::outputLevelPatterns()
{
    static const QList<TreeItemAddress> patterns{
        TreeItemAddress{deviceAddress(), "output", -1, "mute"},
        TreeItemAddress{deviceAddress(), "output", -1, "gain"},
    };
    return patterns;
}

const QList<TreeItemAddress> &EqConfigurationWidget::inputEqPatterns()
{
    static const QList<TreeItemAddress> patterns{TreeItemAddress{deviceAddress(), "input", -1, "eq", -1}};
    return patterns;
}

QWidget *EqConfigurationWidget::createGeneralWidget()
{
    for (int input = 0; input < maxInputs; ++input)
        m_inputContainers.append(buildInputContainer(input));
    // Connected only now that the containers exist.
    connect(workingPreset(), &DevicePreset::valueChanged, this, &EqConfigurationWidget::onPresetValueChanged);
    return m_inputTabWidget;
}

QWidget *EqConfigurationWidget::buildInputContainer(int input)
{
    // Parented at once, so that a container that is no tab dies with the page.
    auto *container = new QWidget(m_inputTabWidget);
    container->setObjectName(QStringLiteral("input%1").arg(input));
    auto *layout = new QVBoxLayout(container);

    // One model serves both editors of the input; their band filters decide which of its bands
    // each one shows.
    auto *model = new DeveloperEqTableModel(this);
    m_inputModels.append(model);
    const auto addEditor = [&](const QString &title, const QString &name, int filter, QList<EqEditor *> &list) {
        auto *box = new QGroupBox(title);
        box->setObjectName(filter == masterBandFilter ? QStringLiteral("masterEqBox") : QStringLiteral("roomEqBox"));
        auto *boxLayout = new QVBoxLayout(box);
        auto *editor = new EqEditor;
        editor->setObjectName(filter == masterBandFilter ? QStringLiteral("masterEqEditor")
                                                         : QStringLiteral("roomEqEditor"));
        editor->setup(workingPreset(), model, name, inputAddress(input), true);
        editor->setBandFilter(filter);
        editor->setColumnWidths(eqColumnWidths());
        boxLayout->addWidget(editor);
        list.append(editor);
        return box;
    };

    layout->addWidget(addEditor(tr("Master EQ"), QStringLiteral("Master EQ"), masterBandFilter, m_masterEditors));

    auto *form = new QFormLayout;
    auto *gain = gainBox(QStringLiteral("inputGainBox"));
    form->addRow(tr("Input Gain"), gain);
    // Bound even for inputs the preset lacks at present; updateGeneralWidgets() refreshes the
    // boxes when the structure changes.
    m_connector->connectBox(gain, {inputTag, input, "gain"});
    m_connector->watchBoxRange(gain);
    m_inputGainBoxes.append(gain);
    auto *delay = new DelayEditor;
    delay->setObjectName(QStringLiteral("inputDelayEditor"));
    form->addRow(tr("Input Delay"), delay);
    m_connector->connectBox(delay, {inputTag, input, "delay"});
    m_connector->watchBoxRange(delay);
    layout->addLayout(form);

    layout->addWidget(addEditor(tr("Room EQ"), QStringLiteral("Room EQ"), roomBandFilter, m_roomEditors));
    // Without this, a container that never becomes a tab would appear over the tab widget as soon
    // as that is shown.
    container->hide();
    return container;
}

void EqConfigurationWidget::buildOutputWidget(QWidget *container, int output)
{
    auto *layout = new QVBoxLayout(container);
    auto *mute = new QPushButton(tr("Mute"));
    mute->setObjectName(QStringLiteral("muteButton"));
    mute->setCheckable(true);
    layout->addWidget(mute);
    m_connector->connectBox(mute, {"output", output, "mute"});

    auto *form = new QFormLayout;
    auto *gain = gainBox(QStringLiteral("outputGainBox"));
    form->addRow(tr("Gain"), gain);
    m_connector->connectBox(gain, {"output", output, "gain"});
    m_connector->watchBoxRange(gain);
    m_outputGainBoxes.append(gain);
    auto *delay = new DelayEditor;
    delay->setObjectName(QStringLiteral("outputDelayEditor"));
    form->addRow(tr("Delay"), delay);
    // The output's delay sits under a different tag than the input's "delay".
    m_connector->connectBox(delay, {"output", output, "post-fir-delay"});
    m_connector->watchBoxRange(delay);
    layout->addLayout(form);
}

void EqConfigurationWidget::updateOutputWidget(int output)
{
    // The connector keeps the output's boxes current.
    Q_UNUSED(output)
}

void EqConfigurationWidget::updateGeneralWidgets()
{
    m_connector->updateAllBoxes();
    updateInputTabs();
}

// A missing item counts as type 0, which is then looked up like any stored type.
int EqConfigurationWidget::inputType(int input) const
{
    const TreeItemAddress address{inputAddress(input), inputTypeTag};
    return workingPreset()->hasItem(address) ? workingPreset()->value(address).toInt() : 0;
}

void EqConfigurationWidget::updateInputTabs()
{
    // Without a device item the count is 0, and every tab goes.
    const int n = workingPreset()->deviceItem() ? workingPreset()->childCount(deviceAddress(), inputTag) : 0;
    // A structure change (inputs follow the outputs' input types) rebuilds
    // the tabs too; the user stays on the input being edited where it is
    // still there.
    const int current = m_inputTabWidget->currentIndex();
    // clear() removes the pages without deleting them, so the same containers can be added again.
    m_inputTabWidget->clear();
    for (int input = 0; input < maxInputs; ++input) {
        QWidget *container = m_inputContainers.at(input);
        if (input >= n) {
            container->hide();
            continue;
        }
        const int type = inputType(input);
        qDebug() << "update input tabs..." << type;
        // The tab widget shows only its current page. A page shown by hand
        // besides it lies under the current one unseen, is painted with it,
        // and its squeezed EQ plots lay themselves out again at every pass
        // of the event loop.
        m_inputTabWidget->addTab(container, inputTabText(type));
    }
    // Index 0 needs no restoring, as the first tab added becomes current by itself. With tab 1
    // current, two remaining inputs bring back 1, while a single one leaves the user on 0.
    if (current > 0 && current < m_inputTabWidget->count())
        m_inputTabWidget->setCurrentIndex(current);
}

void EqConfigurationWidget::onPresetValueChanged(const TreeItemAddress &address)
{
    // The size is checked first because the later tests read the last but one element. For input 3
    // that element is "input" with index 3, followed by "inputtype".
    if (address.size() < 2 || address.lastTag() != inputTypeTag || address.tagAt(address.size() - 2) != inputTag)
        return;
    const int input = address.indexAt(address.size() - 2);
    // An input without a tab is skipped; updateInputTabs() reads its type when it adds the tab.
    if (input >= 0 && input < m_inputTabWidget->count())
        m_inputTabWidget->setTabText(input, inputTabText(workingPreset()->value(address).toInt()));
}

QString EqConfigurationWidget::copyButtonText() const
{
    return tr("Copy EQs to ...");
}

void EqConfigurationWidget::copySettingsTo(DevicePreset *target)
{
    const int inputs = workingPreset()->childCount(deviceAddress(), inputTag);
    const int targetInputs = target->childCount(deviceAddress(), inputTag);
    // Checked before anything is written, so a refused copy leaves the target as it was. With 4
    // inputs in the target and 2 here, tr() puts 4 for %n and arg() puts 2 for %1.
    if (inputs != targetInputs) {
        throw ZevException(tr("It has %n input(s), this preset %1. EQs are copied only between presets "
                              "with the same number of inputs.",
                              nullptr, targetInputs)
                               .arg(inputs));
    }
    Orv::copyValues(workingPreset(), target, outputLevelPatterns());
    Orv::copyItems(workingPreset(), target, inputEqPatterns());
}
