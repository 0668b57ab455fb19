/*
 * Ties widgets to the values of a device preset in both directions. A box's change goes through
 * handleBoxChange(), which converts the value and then marks the box as dirty, writes the preset,
 * or both; a preset change goes through onValueChanged(), which runs state functions and then
 * refreshes bound boxes and dirty marks. A BoxRecord per widget holds its address, converters and
 * state function, and a lazily rebuilt index finds the boxes of an address. While m_updating is
 * set, box changes are not written back to the preset.
 */
#include "uipresetconnector.h"

#include "abstractpresetvalueeditor.h"
#include "devicepreset.h"
#include "presetdescription.h"
#include "repolish.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QDynamicPropertyChangeEvent>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <climits>
#include <exception>
#include <limits>
#include <unordered_map>

namespace {

// Names of dynamic properties kept on the widgets themselves. The event filter follows changes of
// "addr" alone.
const char addressProperty[] = "addr";
const char useDataProperty[] = "use_data";
const char dirtyProperty[] = "dirty";
const char rangeViolatedProperty[] = "isRangeViolated";

// The kinds of box, in the order in which a box is tested against them.
enum class BoxKind {
    ValueEditor,
    CheckBox,
    DoubleSpinBox,
    SpinBox,
    GroupBox,
    Button,
    Slider,
    ComboBox,
    LineEdit,
    PlainTextEdit,
    None,
};

// The first match decides. The static_casts in connectChangeSignal() and setWidgetValue() rely on
// the kind matching the widget's class.
BoxKind kindOf(const QWidget *widget)
{
    if (qobject_cast<const AbstractPresetValueEditor *>(widget))
        return BoxKind::ValueEditor;
    // A QCheckBox is a QAbstractButton too, so it must be tested before the general button to get
    // its own kind.
    if (qobject_cast<const QCheckBox *>(widget))
        return BoxKind::CheckBox;
    if (qobject_cast<const QDoubleSpinBox *>(widget))
        return BoxKind::DoubleSpinBox;
    if (qobject_cast<const QSpinBox *>(widget))
        return BoxKind::SpinBox;
    if (qobject_cast<const QGroupBox *>(widget))
        return BoxKind::GroupBox;
    if (qobject_cast<const QAbstractButton *>(widget))
        return BoxKind::Button;
    if (qobject_cast<const QAbstractSlider *>(widget))
        return BoxKind::Slider;
    if (qobject_cast<const QComboBox *>(widget))
        return BoxKind::ComboBox;
    if (qobject_cast<const QLineEdit *>(widget))
        return BoxKind::LineEdit;
    if (qobject_cast<const QPlainTextEdit *>(widget))
        return BoxKind::PlainTextEdit;
    return BoxKind::None;
}

bool usesData(const QWidget *box)
{
    // A widget without the property yields an invalid QVariant, which reads as false.
    return box->property(useDataProperty).toBool();
}

// Description ranges default to the whole double range, which no int holds.
int truncatedToInt(double value)
{
    // Only NaN differs from itself; converting it to int would be undefined.
    if (value != value)
        return 0;
    // Clamped before the cast, since casting a double outside the int range is undefined: 1e300
    // gives INT_MAX, 3.9 gives 3.
    return static_cast<int>(qBound(double(INT_MIN), value, double(INT_MAX)));
}

// Sets a flag for the lifetime of the guard and restores its former value,
// also when the guarded step ends by an exception.
class FlagGuard
{
public:
    // Guards may nest: an inner one finds the flag already true and leaves it true, so the outer
    // step stays guarded.
    explicit FlagGuard(bool &flag) : m_flag(flag), m_former(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_former; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &m_flag;
    bool m_former;
};

// Showing a widget makes Qt lay out each of its shown ancestors at once, so
// a change that shows many rows (the crossover type's) laid out the whole
// page once per row. While state functions run, the layout of a parent
// whose child is about to be shown is switched off; switched on again
// afterwards, it lays out once when the event loop next runs (showing the
// child has already asked for that), as after a hide. GUI thread only: the
// batch in force is a plain static.
class DeferredLayouts
{
public:
    // Batches form a stack through m_outer, so they must end in the reverse order of their
    // creation, as local objects do.
    DeferredLayouts() : m_outer(s_current) { s_current = this; }
    DeferredLayouts(const DeferredLayouts &) = delete;
    DeferredLayouts &operator=(const DeferredLayouts &) = delete;
    ~DeferredLayouts()
    {
        s_current = m_outer;
        // Holds just the layouts this batch switched off. One that an outer batch switched off was
        // found disabled in beforeShowing(), was not added here, and so stays off until the outer
        // batch ends.
        for (const QPointer<QLayout> &layout : qAsConst(m_layouts)) {
            // The pointer is null if the layout was deleted in the meantime.
            if (layout)
                layout->setEnabled(true);
        }
    }

    static void beforeShowing(QWidget *widget)
    {
        // isHidden() tells the widget's own state, not that of its ancestors. Without a batch in
        // force, as when setStateFunction() evaluates a single widget, Qt lays out as usual.
        if (!s_current || !widget->isHidden())
            return;
        QWidget *parent = widget->parentWidget();
        // A hidden parent lays out nothing now anyway.
        if (!parent || !parent->isVisible())
            return;
        QLayout *layout = parent->layout();
        // One switched off by others stays theirs.
        if (!layout || !layout->isEnabled())
            return;
        // The next sibling to be shown finds the layout disabled and returns above, so a layout
        // enters the batch once.
        layout->setEnabled(false);
        s_current->m_layouts.append(layout);
    }

private:
    static DeferredLayouts *s_current;
    DeferredLayouts *m_outer;
    QVector<QPointer<QLayout>> m_layouts;
};

DeferredLayouts *DeferredLayouts::s_current = nullptr;

struct AddressHash
{
    // Folds the segments in order, so two segments with hashes a and b give a * 31 + b and their
    // order matters. The index is made unsigned first, so that the multiplication wraps instead of
    // overflowing.
    size_t operator()(const TreeItemAddress &address) const noexcept
    {
        size_t hash = 0;
        for (const TreeItemAddress::Segment &segment : address.segments())
            hash = hash * 31 + (qHash(segment.tag) ^ (uint(segment.index) * 0x9e3779b9u));
        return hash;
    }
};

} // namespace

// What the connector knows about one widget. A widget has one record however often it is
// connected; the counters tell how many times it was entered in each box list, and a count above
// zero turns on that list's part of handleBoxChange().
struct UiPresetConnector::BoxRecord
{
    // The box's "addr", kept up to date by the event filter.
    TreeItemAddress relative;
    int boundEntries = 0;
    int submitEntries = 0;
    int rangeEntries = 0;
    // Either converter may be empty, and the value then passes unchanged. A box that uses its item
    // data bypasses toPreset in handleBoxChange().
    Converter toPreset;
    Converter toBox;
    StateFunction state;
    // Every read of the state function's first evaluations, as patterns.
    QVector<QList<TreeItemAddress>> reads;
};

// Keyed by addresses relative to the base address, so a new base needs no rebuild.
struct UiPresetConnector::AddressIndex
{
    using Map = std::unordered_map<TreeItemAddress, QVector<QWidget *>, AddressHash>;
    // By BoxList.
    Map lists[3];
};

// ---------------------------------------------------------------------------
// PresetProxy

UiPresetConnector::PresetProxy::PresetProxy(QWidget *box, UiPresetConnector *connector)
    : m_box(box)
    , m_connector(connector)
{
}

QVariant UiPresetConnector::PresetProxy::value(const TreeItemAddress &address) const
{
    // Noted before the item is looked up, so that a read of an item that does not exist yet also
    // makes the widget follow preset changes.
    if (m_connector->m_recording)
        m_connector->recordRead(m_box, {address});
    const DevicePreset *preset = m_connector->m_preset;
    // A missing item gives an invalid QVariant, which a state function has to expect.
    return preset->hasItem(address) ? preset->value(address) : QVariant();
}

QVariantList UiPresetConnector::PresetProxy::values(const QList<TreeItemAddress> &patterns) const
{
    if (m_connector->m_recording)
        m_connector->recordRead(m_box, patterns);
    return m_connector->m_preset->values(patterns);
}

TreeItemAddress UiPresetConnector::PresetProxy::address() const
{
    return m_connector->fullAddress(m_box);
}

bool UiPresetConnector::PresetProxy::isValidAddress(const TreeItemAddress &address) const
{
    return m_connector->m_preset->description()->isValidAddress(address);
}

// ---------------------------------------------------------------------------
// Set-up

UiPresetConnector::UiPresetConnector(DevicePreset *preset)
    : QObject(preset)
    , m_preset(preset)
    , m_index(std::make_unique<AddressIndex>())
{
    // The preset is also the QObject parent and so owns the connector. It is dereferenced
    // throughout without a check and must not be null.
    Q_ASSERT(preset);
    connect(preset, &DevicePreset::valueChanged, this, &UiPresetConnector::onValueChanged);
    connect(preset, &DevicePreset::recommendedRangeChanged, this,
            &UiPresetConnector::onRecommendedRangeChanged);
}

// Defined here because the unique_ptr members need the complete BoxRecord and AddressIndex types
// to delete them.
UiPresetConnector::~UiPresetConnector() = default;

void UiPresetConnector::setBaseAddress(const TreeItemAddress &baseAddress)
{
    // Records and index hold relative addresses, so the new base counts from the next lookup on.
    // The boxes keep showing their former values until updateAllBoxes() runs or the preset reports
    // changes.
    m_baseAddress = baseAddress;
}

TreeItemAddress UiPresetConnector::fullAddress(const QWidget *box) const
{
    // A widget without a record is still resolved, from its "addr" property.
    const BoxRecord *record = findRecord(box);
    return m_baseAddress + (record ? record->relative : boxAddress(box));
}

UiPresetConnector::BoxRecord &UiPresetConnector::recordFor(QWidget *widget)
{
    // An existing record is returned as it is, so the signal connection and the event filter below
    // are set up once per widget. The reference stays valid while the map grows, because the
    // record lives behind a unique_ptr.
    auto it = m_records.find(widget);
    if (it != m_records.end())
        return *it->second;
    // A widget deleted before the connector leaves every list with it, and a
    // changed "addr" is noticed, so that the address index stays true.
    connect(widget, &QObject::destroyed, this, [this, widget] { forgetWidget(widget); });
    widget->installEventFilter(this);
    BoxRecord &record = *m_records.emplace(widget, std::make_unique<BoxRecord>()).first->second;
    // Takes over an "addr" that the widget already carries; one set later, as connectBox() does
    // next, arrives through the event filter.
    record.relative = boxAddress(widget);
    return record;
}

const UiPresetConnector::BoxRecord *UiPresetConnector::findRecord(const QWidget *widget) const
{
    const auto it = m_records.find(widget);
    return it == m_records.end() ? nullptr : it->second.get();
}

void UiPresetConnector::forgetWidget(QWidget *widget)
{
    // The widget is being destroyed: its pointer is compared, never used.
    m_boundBoxes.removeAll(widget);
    // A widget connected twice stands in a list twice, hence removeAll() throughout.
    m_submitBoxes.removeAll(widget);
    m_rangeBoxes.removeAll(widget);
    m_stateWidgets.removeAll(widget);
    m_readingWidgets.removeAll(widget);
    m_records.erase(widget);
    // The index may still hold the dead pointer and must be rebuilt before the next lookup.
    m_indexStale = true;
}

bool UiPresetConnector::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == addressProperty) {
        // Qt sends this event after the property has changed, so boxAddress() already reads the
        // new address. The cast holds because recordFor() installs the filter on widgets only.
        const auto it = m_records.find(static_cast<QWidget *>(watched));
        if (it != m_records.end())
            it->second->relative = boxAddress(it->first);
        m_indexStale = true;
    }
    return QObject::eventFilter(watched, event);
}

// Registers the box without showing anything in it: the preset's value appears when its address
// next changes or updateAllBoxes() runs.
void UiPresetConnector::connectBox(QWidget *box, const TreeItemAddress &relative)
{
    Q_ASSERT(box);
    BoxRecord &record = recordFor(box);
    ++record.boundEntries;
    m_boundBoxes.append(box);
    setBoxAddress(box, relative);
    m_indexStale = true;
    connectChangeSignal(box);
}

void UiPresetConnector::connectBoxWithState(QWidget *box, const TreeItemAddress &relative,
                                            StateFunction state)
{
    // The address must be in place before the state function is evaluated, as the function may ask
    // its proxy for it.
    connectBox(box, relative);
    setStateFunction(box, std::move(state));
}

void UiPresetConnector::setStateFunction(QWidget *widget, StateFunction state)
{
    Q_ASSERT(widget);
    BoxRecord &record = recordFor(widget);
    // Replacing a function must not list the widget a second time.
    if (!record.state)
        m_stateWidgets.append(widget);
    record.state = std::move(state);
    // Any read through the proxy during this evaluation enters the widget in m_readingWidgets,
    // which makes onValueChanged() run the function again. A function that reads nothing here is
    // afterwards run by updateAllBoxes() alone.
    const FlagGuard recording(m_recording);
    evaluateState(widget);
}

// Changes of such a box just mark it as dirty until submitChanges() writes it, unless it is bound
// as well. The list must hold nothing but QDoubleSpinBox objects, because its entries are cast to
// that type without a check.
void UiPresetConnector::connectSubmitBox(QDoubleSpinBox *box, const TreeItemAddress &relative)
{
    Q_ASSERT(box);
    BoxRecord &record = recordFor(box);
    ++record.submitEntries;
    m_submitBoxes.append(box);
    setBoxAddress(box, relative);
    m_indexStale = true;
    connectChangeSignal(box);
}

// The box must have its address already, since the range is looked up by the address's last tag;
// with an empty address it keeps the range it has.
void UiPresetConnector::watchBoxRange(QWidget *box)
{
    Q_ASSERT(box);
    BoxRecord &record = recordFor(box);
    ++record.rangeEntries;
    m_rangeBoxes.append(box);
    m_indexStale = true;
    // Setting a range can clamp the value and make the box report it: 12 under a new maximum of 10
    // becomes 10. The flag keeps that from reaching the preset.
    const FlagGuard updating(m_updating);
    adaptBoxRange(box);
}

void UiPresetConnector::setConverters(QWidget *box, Converter toPreset, Converter toBox)
{
    Q_ASSERT(box);
    BoxRecord &record = recordFor(box);
    record.toPreset = std::move(toPreset);
    record.toBox = std::move(toBox);
}

void UiPresetConnector::setSubmitButtons(QAbstractButton *submit, QAbstractButton *revert)
{
    // The former buttons must let go first, or they would go on submitting and reverting next to
    // the new ones. Disconnecting a connection that was never made does nothing.
    disconnect(m_submitConnection);
    disconnect(m_revertConnection);
    m_submitButton = submit;
    m_revertButton = revert;
    if (submit)
        m_submitConnection =
            connect(submit, &QAbstractButton::clicked, this, &UiPresetConnector::submitChanges);
    // Reverting shows the preset's values again in the bound boxes too, not just in the submit
    // boxes. A submit box whose value changes reports it and has its mark worked out anew.
    if (revert)
        m_revertConnection =
            connect(revert, &QAbstractButton::clicked, this, &UiPresetConnector::updateAllBoxes);
    updateSubmitButtons();
}

void UiPresetConnector::connectChangeSignal(QWidget *box)
{
    // The connections below use the connector as context, so they end with it or with the box, and
    // the captured pointer is that of the sender itself.
    const auto report = [this, box](const QVariant &value) { handleBoxChange(box, value); };
    switch (kindOf(box)) {
    case BoxKind::ValueEditor:
        connect(static_cast<AbstractPresetValueEditor *>(box), &AbstractPresetValueEditor::valueChanged,
                this, report);
        break;
    case BoxKind::CheckBox:
    // toggled() comes from checkable buttons only; a plain push button reports nothing.
    case BoxKind::Button:
        connect(static_cast<QAbstractButton *>(box), &QAbstractButton::toggled, this,
                [report](bool on) { report(on); });
        break;
    case BoxKind::GroupBox:
        connect(static_cast<QGroupBox *>(box), &QGroupBox::toggled, this,
                [report](bool on) { report(on); });
        break;
    case BoxKind::DoubleSpinBox:
        connect(static_cast<QDoubleSpinBox *>(box), QOverload<double>::of(&QDoubleSpinBox::valueChanged),
                this, [report](double value) { report(value); });
        break;
    case BoxKind::SpinBox:
        connect(static_cast<QSpinBox *>(box), QOverload<int>::of(&QSpinBox::valueChanged), this,
                [report](int value) { report(value); });
        break;
    case BoxKind::Slider:
        connect(static_cast<QAbstractSlider *>(box), &QAbstractSlider::valueChanged, this,
                [report](int value) { report(value); });
        break;
    case BoxKind::ComboBox:
        // Reports the index; for a combo box that uses its item data, handleBoxChange() puts the
        // data in its place.
        connect(static_cast<QComboBox *>(box), QOverload<int>::of(&QComboBox::currentIndexChanged),
                this, [report](int index) { report(index); });
        break;
    // Reports when editing ends, by Enter or loss of focus, and not at each key. A text set by the
    // connector therefore causes no report.
    case BoxKind::LineEdit: {
        auto *edit = static_cast<QLineEdit *>(box);
        connect(edit, &QLineEdit::editingFinished, this, [report, edit] { report(edit->text()); });
        break;
    }
    case BoxKind::PlainTextEdit:
    case BoxKind::None:
        // Shown only.
        break;
    }
}

// ---------------------------------------------------------------------------
// Box changes

void UiPresetConnector::onBoxChanged(const QVariant &value)
{
    // sender() is null when this is called outside a signal, and the call then does nothing.
    if (auto *box = qobject_cast<QWidget *>(sender()))
        handleBoxChange(box, value);
}

// The steps run in a fixed order: find the item, check the recommended range, convert, mark as
// dirty, write. The marks are brought up to date even while m_updating is set; just the warning
// and the write are left out.
void UiPresetConnector::handleBoxChange(QWidget *box, const QVariant &reported)
{
    const TreeItemAddress address = fullAddress(box);
    if (!m_preset->hasItem(address)) {
        // While the connector itself sets boxes nothing would be written anyway.
        if (!m_updating)
            qWarning().noquote() << "No preset item at" << address.toString() << "for the box"
                                 << box->objectName() << "; the change is not written";
        return;
    }
    const BoxRecord *record = findRecord(box);
    if (record && record->rangeEntries > 0)
        checkRangeViolation(box);

    QVariant presetValue = reported;
    // The item data stands for the preset value as it is. A combo box without a current item gives
    // an invalid QVariant here.
    if (usesData(box)) {
        if (auto *combo = qobject_cast<QComboBox *>(box))
            presetValue = combo->currentData(Qt::UserRole);
    } else if (record && record->toPreset) {
        presetValue = record->toPreset(reported);
    }

    if (record && record->submitEntries > 0) {
        markDirty(box, address, presetValue);
        updateSubmitButtons();
    }
    // The value being shown came from the preset, and writing it back could alter it: a box with
    // two decimals shows 1.234 as 1.23 and would store 1.23.
    if (m_updating)
        return;
    if (record && record->boundEntries > 0)
        writeBoxValue(box, address, presetValue);
}

void UiPresetConnector::writeBoxValue(QWidget *box, const TreeItemAddress &address,
                                      const QVariant &presetValue)
{
    bool written = false;
    try {
        // An exception leaves written at false, so a refusal by exception and one by return value
        // both lead to the restoring below.
        written = m_preset->setValue(address, presetValue);
    } catch (const std::exception &error) {
        // A value that the element cannot hold at all (not in its value
        // list, say) is refused like any other.
        qWarning().noquote() << "The preset refused" << presetValue.toString() << "at"
                             << address.toString() << ":" << QString::fromUtf8(error.what());
    }
    if (written)
        return;
    qDebug().noquote() << "Fail writing" << address.toString() << "to preset: restoring";
    // The preset's rules may have removed the item meanwhile.
    if (!isKnown(box) || !m_preset->hasItem(address))
        return;
    // Showing the stored value makes the box report a change again; without the flag that would
    // start another write. The record is looked up afresh, because the attempted write may have
    // changed what is registered.
    const FlagGuard updating(m_updating);
    showPresetValue(box, findRecord(box), m_preset->value(address));
}

void UiPresetConnector::showPresetValue(QWidget *box, const BoxRecord *record, const QVariant &presetValue)
{
    if (record && record->toBox)
        setWidgetValue(box, record->toBox(presetValue));
    else
        setWidgetValue(box, presetValue);
}

// Converts as handleBoxChange() does for a box without item data, so that a dirty mark compares
// the very value that submitting would write.
QVariant UiPresetConnector::boxValueForPreset(QDoubleSpinBox *box) const
{
    const QVariant value(box->value());
    const BoxRecord *record = findRecord(box);
    return record && record->toPreset ? record->toPreset(value) : value;
}

bool UiPresetConnector::storedValueEquals(const TreeItemAddress &address, const QVariant &value) const
{
    // Context and matrix values have no tree item to compare with.
    const QString &first = address.segment(0).tag;
    if (first == QLatin1String("context") || first == QLatin1String("matrix"))
        return m_preset->value(address) == value;
    // The item is dereferenced unchecked, so callers must have asked hasItem() first, as
    // handleBoxChange() and onValueChanged() do.
    return m_preset->item(address)->valueEquals(value);
}

void UiPresetConnector::markDirty(QWidget *box, const TreeItemAddress &address, const QVariant &presetValue)
{
    // The mark is a comparison, not a history: with 3 stored, entering 5 sets it and entering 3
    // again clears it.
    setBoolPropertyAndRepolish(box, dirtyProperty, !storedValueEquals(address, presetValue));
}

void UiPresetConnector::updateSubmitButtons()
{
    bool anyDirty = false;
    // The marks live on the boxes, so the button state is worked out from them anew; one dirty box
    // is enough.
    for (const QWidget *box : qAsConst(m_submitBoxes)) {
        if (box->property(dirtyProperty).toBool()) {
            anyDirty = true;
            break;
        }
    }
    if (m_submitButton)
        m_submitButton->setEnabled(anyDirty);
    if (m_revertButton)
        m_revertButton->setEnabled(anyDirty);
}

void UiPresetConnector::submitChanges()
{
    // Works on a copy, because a write makes the preset report changes, and what runs then may
    // alter the list.
    const QVector<QWidget *> boxes = m_submitBoxes;
    for (QWidget *box : boxes) {
        if (!isKnown(box))
            continue;
        const TreeItemAddress address = fullAddress(box);
        if (!m_preset->hasItem(address)) {
            qWarning().noquote() << "No preset item at" << address.toString() << "to submit"
                                 << box->objectName() << "to";
            continue;
        }
        // Submit boxes are written whether dirty or not. The marks are not touched here; they
        // follow when the preset reports the change to onValueChanged().
        const QVariant value = boxValueForPreset(static_cast<QDoubleSpinBox *>(box));
        // Caught per box, so that one refused value does not keep the remaining boxes from being
        // submitted.
        try {
            m_preset->setValue(address, value);
        } catch (const std::exception &error) {
            qWarning().noquote() << "The preset refused" << value.toString() << "at"
                                 << address.toString() << ":" << QString::fromUtf8(error.what());
        }
    }
    // Emitted at the end of each run, also when boxes were skipped or values refused.
    emit submittedChangesToPreset();
}

// ---------------------------------------------------------------------------
// Ranges

void UiPresetConnector::adaptBoxRange(QWidget *box)
{
    // The description is found by the last tag alone, so the range can be set even while the
    // preset has no item at the address.
    const TreeItemAddress address = fullAddress(box);
    const TreeItemDescription *description =
        address.isEmpty() ? nullptr : m_preset->itemDescription(address.lastTag());
    if (!description)
        return;
    // The new limits may change the box's value and make it report, so both callers set m_updating
    // first.
    const double minimum = description->min();
    const double maximum = description->max();
    // A box with a description must be of one of these three kinds; any other ends the program
    // through qFatal().
    if (auto *editor = qobject_cast<AbstractPresetValueEditor *>(box))
        editor->setRange(minimum, maximum);
    else if (auto *doubleBox = qobject_cast<QDoubleSpinBox *>(box))
        doubleBox->setRange(minimum, maximum);
    else if (auto *intBox = qobject_cast<QSpinBox *>(box))
        intBox->setRange(truncatedToInt(minimum), truncatedToInt(maximum));
    else
        qFatal("initBoxRange not implemented for this type!");
}

void UiPresetConnector::checkRangeViolation(QWidget *box)
{
    // The recommended range merely marks the box and does not limit it. Both ends belong to it:
    // for 20 to 100, the values 20 and 100 pass and 120 is marked.
    const QPair<double, double> range = m_preset->recommendedRange(fullAddress(box));
    // Stays NaN for a box of any other kind, which is then marked as violating.
    double value = std::numeric_limits<double>::quiet_NaN();
    if (auto *doubleBox = qobject_cast<QDoubleSpinBox *>(box))
        value = doubleBox->value();
    else if (auto *intBox = qobject_cast<QSpinBox *>(box))
        value = intBox->value();
    else if (auto *editor = qobject_cast<AbstractPresetValueEditor *>(box))
        value = editor->value();
    // Written so that NaN counts as a violation.
    const bool violated = !(value >= range.first) || !(value <= range.second);
    setBoolPropertyAndRepolish(box, rangeViolatedProperty, violated);
}

void UiPresetConnector::onRecommendedRangeChanged(const TreeItemAddress &address)
{
    const QVector<QWidget *> boxes = boxesAt(address, RangeList);
    for (QWidget *box : boxes) {
        if (isKnown(box))
            checkRangeViolation(box);
    }
}

// ---------------------------------------------------------------------------
// State functions

void UiPresetConnector::recordRead(QWidget *box, const QList<TreeItemAddress> &patterns)
{
    BoxRecord &record = recordFor(box);
    // Entered at the first read, so the widget is listed once however much its function reads.
    if (record.reads.isEmpty())
        m_readingWidgets.append(box);
    record.reads.append(patterns);
}

void UiPresetConnector::evaluateState(QWidget *widget)
{
    const BoxRecord *record = findRecord(widget);
    if (!record || !record->state)
        return;
    const ElementState state = record->state(PresetProxy(widget, this));
    switch (state) {
    case Hidden:
        widget->setVisible(false);
        break;
    case ShownDisabled:
    case ShownEnabled: {
        // Must come before setVisible(), since Qt lays out the parent while the widget is being
        // shown.
        DeferredLayouts::beforeShowing(widget);
        widget->setVisible(true);
        const bool enabled = state == ShownEnabled;
        auto *group = qobject_cast<QGroupBox *>(widget);
        // Anything but a group box is switched on or off as a whole.
        if (!group) {
            widget->setEnabled(enabled);
            break;
        }
        // A group box stays usable; only its title check box comes and goes.
        const QSignalBlocker blocker(group);
        // Qt's setCheckable(true) checks the box, switching every child on
        // (and setChecked(false) off again), even when it was checkable
        // already: only a change of the check box calls it.
        if (group->isCheckable() != enabled)
            group->setCheckable(enabled);
        // Signals are blocked here because this can run without m_updating, and the check would
        // otherwise be written to the preset like a user's click. A disabled group box has no
        // check box left to set.
        if (enabled) {
            const TreeItemAddress address = fullAddress(group);
            // Without an item the box stays checked, as setCheckable(true) leaves it.
            group->setChecked(m_preset->hasItem(address) ? m_preset->value(address).toBool() : true);
        }
        break;
    }
    // Any other state leaves the widget as it is.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Preset changes

const QVector<QWidget *> &UiPresetConnector::boxList(BoxList list) const
{
    switch (list) {
    case BoundList:
        return m_boundBoxes;
    case SubmitList:
        return m_submitBoxes;
    case RangeList:
        break;
    }
    return m_rangeBoxes;
}

QVector<QWidget *> UiPresetConnector::boxesAt(const TreeItemAddress &address, BoxList list)
{
    // Addresses outside the base concern no box. With a base of two segments, an address of three
    // is looked up by its last one.
    if (!address.startsWith(m_baseAddress))
        return {};
    // Rebuilt at the first lookup after a change, so connecting many boxes in a row costs one
    // rebuild.
    if (m_indexStale) {
        for (AddressIndex::Map &map : m_index->lists)
            map.clear();
        // The list's value serves as position in the three maps. A listed box has a record,
        // because recordFor() runs before it is appended and forgetWidget() drops both together.
        for (BoxList l : {BoundList, SubmitList, RangeList}) {
            for (QWidget *box : boxList(l))
                m_index->lists[l][findRecord(box)->relative].append(box);
        }
        m_indexStale = false;
    }
    const AddressIndex::Map &map = m_index->lists[list];
    const auto it = map.find(address.withoutFirst(m_baseAddress.size()));
    // Returned by value, so a caller's loop is not disturbed when the index is rebuilt meanwhile.
    return it == map.end() ? QVector<QWidget *>() : it->second;
}

void UiPresetConnector::onValueChanged(const TreeItemAddress &address)
{
    // Reads are recorded on the first evaluation only, so a function that
    // reads other values later must still run at every change.
    const QVector<QWidget *> reading = m_readingWidgets;
    {
        // The block ends the batch before any value is shown, so the layouts are switched on again
        // by then.
        const DeferredLayouts layouts;
        for (QWidget *widget : reading) {
            if (isKnown(widget))
                evaluateState(widget);
        }
    }

    const QVector<QWidget *> bound = boxesAt(address, BoundList);
    if (!bound.isEmpty() && m_preset->hasItem(address)) {
        // Stops the bound boxes from writing the value they are being shown back to the preset.
        const FlagGuard updating(m_updating);
        const QVariant value = m_preset->value(address);
        for (QWidget *box : bound) {
            // Showing a value can run other code, so the record is looked up per box; a box that
            // is gone has none and is skipped.
            if (const BoxRecord *record = findRecord(box))
                showPresetValue(box, record, value);
        }
    }

    const QVector<QWidget *> submit = boxesAt(address, SubmitList);
    if (!submit.isEmpty() && m_preset->hasItem(address)) {
        for (QWidget *box : submit) {
            // The submit box keeps what the user entered; just its mark is compared with the new
            // stored value.
            if (isKnown(box))
                markDirty(box, address, boxValueForPreset(static_cast<QDoubleSpinBox *>(box)));
        }
        updateSubmitButtons();
    }
}

// Ranges come first, because a spin box clamps what it is given: one still limited to 99 would
// show 99 for a stored 120. State functions follow, then the values, and last the range marks,
// which need the final values.
void UiPresetConnector::updateAllBoxes()
{
    const FlagGuard updating(m_updating);
    const QVector<QWidget *> ranged = m_rangeBoxes;
    for (QWidget *box : ranged) {
        if (isKnown(box))
            adaptBoxRange(box);
    }
    const QVector<QWidget *> stated = m_stateWidgets;
    {
        const DeferredLayouts layouts;
        // Needs no check of its own, as evaluateState() ignores a widget without a record.
        for (QWidget *widget : stated)
            evaluateState(widget);
    }
    // The braces copy both lists, so the loops hold even if a box goes away while values are being
    // shown. Submit boxes are overwritten here too, which is what discards pending input on
    // revert.
    for (const QVector<QWidget *> &boxes : {m_boundBoxes, m_submitBoxes}) {
        for (QWidget *box : boxes) {
            const BoxRecord *record = findRecord(box);
            if (!record)
                continue;
            const TreeItemAddress address = fullAddress(box);
            if (m_preset->hasItem(address))
                showPresetValue(box, record, m_preset->value(address));
        }
    }
    // A box whose shown value did not change reported nothing: its mark
    // must still follow the value it now shows.
    for (QWidget *box : ranged) {
        if (isKnown(box) && m_preset->hasItem(fullAddress(box)))
            checkRangeViolation(box);
    }
}

// ---------------------------------------------------------------------------
// Free functions

void setWidgetValue(QWidget *widget, const QVariant &value)
{
    // Sets no flag and blocks no signals, so a connected box reports the new value; the
    // connector's own calls therefore run under m_updating.
    switch (kindOf(widget)) {
    case BoxKind::ValueEditor:
        static_cast<AbstractPresetValueEditor *>(widget)->setValue(value);
        break;
    case BoxKind::CheckBox:
    case BoxKind::Button:
        static_cast<QAbstractButton *>(widget)->setChecked(value.toBool());
        break;
    case BoxKind::DoubleSpinBox: {
        // A box that holds the value already keeps its text: setValue writes
        // the text anew, which put "-3.0" under the cursor of a user typing
        // "-3.5" into a box that writes while it is typed (the value -3 came
        // back from the preset), and the rest of the typing went astray.
        // The comparison rounds as the box does.
        auto *box = static_cast<QDoubleSpinBox *>(widget);
        // With one decimal, -3.04 is formatted as "-3.0" and equals a held -3, so the box is left
        // alone; -3.06 gives -3.1 and is set.
        if (box->value() != QString::number(value.toDouble(), 'f', box->decimals()).toDouble())
            box->setValue(value.toDouble());
        break;
    }
    case BoxKind::SpinBox: {
        auto *box = static_cast<QSpinBox *>(widget);
        // Leaves the text alone for an equal value, as for the double box.
        if (box->value() != value.toInt())
            box->setValue(value.toInt());
        break;
    }
    case BoxKind::GroupBox:
        static_cast<QGroupBox *>(widget)->setChecked(value.toBool());
        break;
    case BoxKind::Slider:
        static_cast<QAbstractSlider *>(widget)->setValue(value.toInt());
        break;
    case BoxKind::ComboBox: {
        auto *combo = static_cast<QComboBox *>(widget);
        // findData() gives -1 for a value that no item carries, which leaves the combo box without
        // a selection.
        if (usesData(combo))
            combo->setCurrentIndex(combo->findData(value, Qt::UserRole));
        else
            combo->setCurrentIndex(value.toInt());
        break;
    }
    case BoxKind::LineEdit:
        static_cast<QLineEdit *>(widget)->setText(value.toString());
        break;
    case BoxKind::PlainTextEdit:
        static_cast<QPlainTextEdit *>(widget)->setPlainText(value.toString());
        break;
    case BoxKind::None:
        qWarning() << "Cannot show a preset value in" << widget;
        break;
    }
}

void setUseData(QWidget *comboBox)
{
    // From here on the item data under Qt::UserRole, not the index, stands for the preset value,
    // both when the combo box reports and when it is set.
    comboBox->setProperty(useDataProperty, true);
}

void setBoxAddress(QWidget *widget, const TreeItemAddress &address)
{
    // The static registers the type once, at the first call. Setting the property sends the event
    // by which eventFilter() updates a registered widget's record.
    static const int addressType = qRegisterMetaType<TreeItemAddress>("TreeItemAddress");
    Q_UNUSED(addressType)
    widget->setProperty(addressProperty, QVariant::fromValue(address));
}

TreeItemAddress boxAddress(const QWidget *widget)
{
    // A widget without the property, or with one of an unrelated type, gives a default-constructed
    // address.
    return qvariant_cast<TreeItemAddress>(widget->property(addressProperty));
}

void setupSpinBoxFromItem(const TreeItem *item, QDoubleSpinBox *box)
{
    // The limits must precede the value, which the box would otherwise clamp to its old ones. This
    // fills the box once and makes no connection to the item.
    box->setMinimum(item->description()->min());
    box->setMaximum(item->description()->max());
    box->setValue(item->value().toDouble());
}
