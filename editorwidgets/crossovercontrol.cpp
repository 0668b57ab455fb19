/*
 * Binds the boxes of one crossover lock to the preset through a connector. The lock buttons and
 * the overlap boxes keep the addresses they get in the constructor, while frequency,
 * characteristic and order point at the lower output's high edge and are moved by updateOutputs()
 * when the output map changes. boundLowerOutput() is the gate for these three: at -1 their
 * addresses resolve to nothing and updateFieldStates() keeps them disabled. The order box also
 * depends on a model built from the characteristics of both edges, which has to be rebuilt before
 * the boxes are reloaded.
 */
#include "crossovercontrol.h"

#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "devicepreset.h"
#include "filterordermodel.h"
#include "orvoutputorder.h"
#include "presetvalueor.h"
#include "uipresetconnector.h"
#include "widgetresources.h"
#include "wrappedformlabel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

const QLatin1String outputMapTag("output-map");

// Relative to /device[0]: the lower output's high cut-off edge.
TreeItemAddress highEdge(int output, const char *tag)
{
    // The last index picks the edge: 1 is the high cut-off, 0 the low one. Output 2 with "order"
    // gives output[2]/crossover-fir[0]/order[1].
    return TreeItemAddress{"output", output, "crossover-fir", tag, 1};
}

QPushButton *makeLockButton(const QString &uncheckedImage, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setCheckable(true);
    button->setFixedWidth(24);
    QIcon icon;
    // One icon carries both images, so the button's checked state alone switches between them.
    icon.addFile(uncheckedImage, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/resources/mono/lock32.png"), QSize(), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    return button;
}

QHBoxLayout *fieldRow(QWidget *field, QWidget *button)
{
    // Created without a parent; the form layout takes ownership when the row is added to it.
    auto *row = new QHBoxLayout;
    row->addWidget(field);
    row->addWidget(button);
    return row;
}

} // namespace

CrossoverControl::CrossoverControl(DevicePreset *preset, int lockIndex, QWidget *parent)
    : QGroupBox(parent)
    , m_preset(preset)
    , m_lockAddress{"device", "xover-lock", lockIndex}
    , m_lockIndex(lockIndex)
{
    initWidgetResources();
    if (preset)
        m_connector = new UiPresetConnector(preset);
    // The form is built without a preset too. Its three crossover fields then stay disabled
    // whatever the lock buttons do, because boundLowerOutput() answers -1.
    buildForm();
    if (!preset)
        return;

    // The addresses given to the connector from here on are relative to the device, which is why
    // highEdge() leaves it out. Direct reads of the preset need the full address.
    m_connector->setBaseAddress(deviceAddress());
    // Gives the order box its rows before it is connected, so that there is a row for a loaded
    // order to select.
    rebuildOrderModel();

    const TreeItemAddress lock{"xover-lock", lockIndex};
    m_connector->connectBox(m_frequencyLockButton, lock + TreeItemAddress{"frequency-locked"});
    m_connector->connectBox(m_characteristicLockButton, lock + TreeItemAddress{"characteristic-locked"});
    m_connector->connectBox(m_orderLockButton, lock + TreeItemAddress{"order-locked"});
    m_connector->connectBox(m_overlapRatioBox, lock + TreeItemAddress{"overlap-ratio"});
    m_connector->connectBox(m_overlapActiveButton, lock + TreeItemAddress{"overlap-active"});
    const int lower = boundLowerOutput();
    m_connector->connectBox(m_frequencyDoubleSpinBox, highEdge(lower, "frequency"));
    m_connector->connectBox(m_characteristicComboBox, highEdge(lower, "characteristic"));
    m_connector->connectBox(m_orderComboBox, highEdge(lower, "order"));
    // Rows count from 0 and orders from 1: choosing row 3 writes order 4, and a stored order 4
    // shows row 3.
    m_connector->setConverters(
        m_orderComboBox, [](const QVariant &row) { return QVariant(row.toInt() + 1); },
        [](const QVariant &order) { return QVariant(order.toInt() - 1); });

    connect(preset, &DevicePreset::valueChanged, this, &CrossoverControl::onPresetValueChanged);
    // Shows the preset at once; the crossover page calls updateOutputs again
    // whenever it rearranges the outputs.
    updateOutputs();
}

// If the preset went first, it has deleted the connector as its child and the guarded pointer is
// null, so the delete does nothing.
CrossoverControl::~CrossoverControl()
{
    // The connector lives under the preset, which may outlive the control.
    delete m_connector.data();
}

void CrossoverControl::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CrossoverControl"));
    setWindowTitle(tr("GroupBox"));
    resize(278, 155);
    setTitle(tr("Crossover x ↔ y"));

    auto *form = new QFormLayout(this);
    form->setObjectName(QStringLiteral("formLayout"));

    m_frequencyLabel = new QLabel(tr("Frequency"), this);
    m_frequencyLabel->setObjectName(QStringLiteral("frequencyLabel"));
    m_frequencyDoubleSpinBox = new CautiousDoubleSpinBox(this);
    m_frequencyDoubleSpinBox->setObjectName(QStringLiteral("frequencyDoubleSpinBox"));
    // Reports a typed value only when the entry is finished. Typing 1200 passes through 120, which
    // is within the range and would otherwise be written on the way.
    m_frequencyDoubleSpinBox->setKeyboardTracking(false);
    m_frequencyDoubleSpinBox->setDecimals(0);
    m_frequencyDoubleSpinBox->setRange(50, 20000);
    m_frequencyDoubleSpinBox->setSingleStep(10);
    m_frequencyDoubleSpinBox->setSuffix(tr(" Hz"));
    m_frequencyLockButton = makeLockButton(QStringLiteral(":/resources/mono/unlock32.png"), this);
    m_frequencyLockButton->setObjectName(QStringLiteral("frequencyLockButton"));
    m_frequencyLabel->setBuddy(m_frequencyDoubleSpinBox);
    form->addRow(m_frequencyLabel, fieldRow(m_frequencyDoubleSpinBox, m_frequencyLockButton));

    m_characteristicLabel = new QLabel(tr("Characteristic"), this);
    m_characteristicLabel->setObjectName(QStringLiteral("characteristicLabel"));
    m_characteristicComboBox = new CautiousComboBox(this);
    m_characteristicComboBox->setObjectName(QStringLiteral("characteristicComboBox"));
    // The order of these names matters: unlike the order box, this one gets no converter, so a row
    // number stands for the stored value as it is.
    m_characteristicComboBox->addItems({tr("Critical"), tr("Bessel"), tr("Butterworth"), tr("Linkwitz-Riley")});
    m_characteristicLockButton = makeLockButton(QStringLiteral(":/resources/mono/unlock32.png"), this);
    m_characteristicLockButton->setObjectName(QStringLiteral("characteristicLockButton"));
    m_characteristicLabel->setBuddy(m_characteristicComboBox);
    form->addRow(m_characteristicLabel, fieldRow(m_characteristicComboBox, m_characteristicLockButton));

    m_orderLabel = new QLabel(tr("Order"), this);
    m_orderLabel->setObjectName(QStringLiteral("orderLabel"));
    m_orderComboBox = new CautiousComboBox(this);
    m_orderComboBox->setObjectName(QStringLiteral("orderComboBox"));
    m_orderLockButton = makeLockButton(QStringLiteral("://resources/mono/unlock32.png"), this);
    m_orderLockButton->setObjectName(QStringLiteral("orderLockButton"));
    m_orderLabel->setBuddy(m_orderComboBox);
    form->addRow(m_orderLabel, fieldRow(m_orderComboBox, m_orderLockButton));

    m_overlapLabel = new WrappedFormLabel(tr("Overlap Compensation"), this);
    m_overlapLabel->setObjectName(QStringLiteral("overlapLabel"));
    // On two lines, so that the label column leaves the fields room for
    // their texts at the control's narrow width.
    m_overlapRatioBox = new CautiousDoubleSpinBox(this);
    m_overlapRatioBox->setObjectName(QStringLiteral("overlapRatioBox"));
    // Written on Enter only: each keystroke of "0.8" would otherwise be
    // written and shown back before the next one lands.
    m_overlapRatioBox->setKeyboardTracking(false);
    m_overlapRatioBox->setRange(0, 1);
    m_overlapRatioBox->setSingleStep(0.1);
    m_overlapRatioBox->setSuffix(tr(" in HF"));
    m_overlapRatioBox->setToolTip(tr("Overlap Compensation Distribution Ratio (0 = LF, 1 = HF)"));
    m_overlapActiveButton = new QPushButton(this);
    m_overlapActiveButton->setObjectName(QStringLiteral("overlapActiveButton"));
    m_overlapActiveButton->setCheckable(true);
    m_overlapActiveButton->setFixedSize(24, 24);
    m_overlapActiveButton->setIcon(QIcon(QStringLiteral(":/resources/mono/basic-link32.png")));
    m_overlapActiveButton->setToolTip(tr("Overlap Compensation Active"));
    form->addRow(m_overlapLabel, fieldRow(m_overlapRatioBox, m_overlapActiveButton));

    // Matches the unchecked state the buttons start in. toggled() comes only on a change, so
    // nothing would disable the fields if they started enabled.
    m_frequencyDoubleSpinBox->setEnabled(false);
    m_characteristicComboBox->setEnabled(false);
    m_orderComboBox->setEnabled(false);
    m_overlapRatioBox->setEnabled(false);
    for (QPushButton *button : {m_frequencyLockButton, m_characteristicLockButton, m_orderLockButton})
        connect(button, &QAbstractButton::toggled, this, &CrossoverControl::updateFieldStates);
    // The ratio belongs to the lock itself and not to an output, so it depends on this switch
    // alone and stays editable while no lower output is assigned.
    connect(m_overlapActiveButton, &QAbstractButton::toggled, m_overlapRatioBox, &QWidget::setEnabled);
}

int CrossoverControl::outputMap(int side) const
{
    // The fallback 0 looks the same as a real output 0. Code that must tell them apart for the
    // lower side goes through boundLowerOutput().
    return intValueOr(m_preset, m_lockAddress + TreeItemAddress{outputMapTag, side}, 0);
}

int CrossoverControl::boundLowerOutput() const
{
    // outputMap() answers 0 for a missing lock; that must not bind output 0.
    if (!m_preset || !m_preset->hasItem(m_lockAddress))
        return -1;
    // Folds every negative value into the one "unassigned" answer: -3 gives -1, while 2 stays 2.
    return qMax(-1, outputMap(0));
}

int CrossoverControl::lowerOutputInputType() const
{
    return intValueOr(m_preset, TreeItemAddress{"device", "output", outputMap(0), "inputtype"}, 0);
}

void CrossoverControl::updateOutputs()
{
    // Null when the control was made without a preset, and also once the preset has been
    // destroyed.
    if (!m_connector)
        return;
    const int lower = boundLowerOutput();
    // The connector follows a changed "addr" at once; -1 never resolves, so
    // an unassigned lock loads and writes nothing.
    setBoxAddress(m_frequencyDoubleSpinBox, highEdge(lower, "frequency"));
    setBoxAddress(m_characteristicComboBox, highEdge(lower, "characteristic"));
    setBoxAddress(m_orderComboBox, highEdge(lower, "order"));
    rebuildOrderModel();
    // Has to follow the new order model: replacing the model resets the row with signals blocked,
    // and this reload brings back the stored order.
    m_connector->updateAllBoxes();
    // Needed besides the toggled() connections, because a map that goes from assigned to
    // unassigned, or back, toggles no lock button.
    updateFieldStates();
    updateTitle();
}

void CrossoverControl::updateTitle()
{
    if (!m_preset)
        return;
    setTitle(tr("Crossover %1↔%2")
                 .arg(Orv::shortOutputName(m_preset, outputMap(0)), Orv::shortOutputName(m_preset, outputMap(1))));
}

void CrossoverControl::rebuildOrderModel()
{
    // The slopes a characteristic forbids are those of the two edges that
    // meet at this crossover, wherever the map puts them.
    QList<TreeItemAddress> characteristics;
    const int lower = boundLowerOutput();
    // The upper side is read only when the lower one is bound. For a missing lock outputMap(1)
    // would answer 0 and bring in the characteristic of an unrelated output 0.
    const int upper = lower < 0 ? -1 : outputMap(1);
    if (lower >= 0)
        characteristics << deviceAddress() + highEdge(lower, "characteristic");
    // Index 0 is the upper output's low edge, the counterpart of the lower output's high edge. A
    // map of 1 and 2 thus watches characteristic[1] of output 1 and characteristic[0] of output 2.
    if (upper >= 0)
        characteristics << TreeItemAddress{"device", "output", upper, "crossover-fir", "characteristic", 0};
    auto *model = new FilterOrderModel(m_preset, characteristics, this);
    {
        // Replacing the model resets the row; that is no user's choice.
        const QSignalBlocker blocker(m_orderComboBox);
        m_orderComboBox->setModel(model);
    }
    // Deleted only after the box has moved to the new model; the other way round the box would
    // lose its model outside the signal blocker. On the first call the pointer is null and nothing
    // happens.
    delete m_orderModel.data();
    m_orderModel = model;
}

void CrossoverControl::updateFieldStates()
{
    // Both conditions are needed: a lock button may be checked while the map says -1, and the
    // field must then stay disabled.
    const bool assigned = boundLowerOutput() >= 0;
    m_frequencyDoubleSpinBox->setEnabled(assigned && m_frequencyLockButton->isChecked());
    m_characteristicComboBox->setEnabled(assigned && m_characteristicLockButton->isChecked());
    m_orderComboBox->setEnabled(assigned && m_orderLockButton->isChecked());
}

void CrossoverControl::onPresetValueChanged(const TreeItemAddress &address)
{
    // Reacts to both sides of this lock's map and ignores the other locks. A new upper output
    // leaves the bound addresses alone but changes the order model and the title.
    if (address.startsWith(m_lockAddress) && address.lastTag() == outputMapTag)
        updateOutputs();
}
