#pragma once

#include "treeitemaddress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <unordered_map>

class DevicePreset;
class QAbstractButton;
class QDoubleSpinBox;
class QWidget;
class TreeItem;

// Binds ordinary Qt widgets ("boxes") to the values of one DevicePreset.
//
// Every box carries its address, relative to the connector's base address, in
// the dynamic property "addr"; setBaseAddress() or a changed "addr" moves a box
// at once. A bound box writes a user
// change into the preset at once; a submit box only marks itself "dirty" until
// the submit button writes it. Preset changes are shown in every box at the
// changed address. A state function per widget hides, disables or enables it
// from preset values; the values it reads on its first evaluation make it run
// again after every preset change. Range-watched boxes take the hard range of
// their element and set "isRangeViolated" outside the recommended range.
//
// A box kind decides how a box is connected and set, tested in this order:
// AbstractPresetValueEditor, QCheckBox, QDoubleSpinBox, QSpinBox, QGroupBox,
// any other QAbstractButton (checked state), QAbstractSlider, QComboBox (the
// index, or the Qt::UserRole data with "use_data"), QLineEdit (on
// editingFinished), QPlainTextEdit (shown only, never written back).
//
// The connector is a Qt child of its preset and dies with it; boxes destroyed
// before it are dropped from all its lists. GUI thread only.
class UiPresetConnector : public QObject
{
    Q_OBJECT

public:
    // What a state function asks for; any other value leaves the widget as is.
    // A QGroupBox is never disabled: ShownDisabled makes it not checkable,
    // ShownEnabled checkable with its check taken from the preset.
    enum ElementState : int {
        LeaveUnchanged = 0,
        Hidden = 1,
        ShownDisabled = 2,
        ShownEnabled = 3,
    };

    // The view of the preset that a state function gets. Reads through it on
    // the function's first evaluation are recorded as dependencies.
    class PresetProxy
    {
    public:
        PresetProxy(QWidget *box, UiPresetConnector *connector);

        // The preset value at the absolute address; invalid when the preset
        // has no such item.
        QVariant value(const TreeItemAddress &address) const;
        // The values of every item the patterns select (index -1: every
        // child with that tag), pattern by pattern.
        QVariantList values(const QList<TreeItemAddress> &patterns) const;
        // The full address of the box being evaluated.
        TreeItemAddress address() const;
        // Whether the preset's description admits the address.
        bool isValidAddress(const TreeItemAddress &address) const;
        QWidget *box() const { return m_box; }

    private:
        QWidget *m_box;
        UiPresetConnector *m_connector;
    };

    using StateFunction = std::function<ElementState(const PresetProxy &)>;
    using Converter = std::function<QVariant(const QVariant &)>;

    // Becomes a child of the preset and follows its value and
    // recommended-range changes.
    explicit UiPresetConnector(DevicePreset *preset);
    ~UiPresetConnector() override;

    DevicePreset *preset() const { return m_preset; }

    // The prefix of every box's "addr". Reloads nothing: callers call
    // updateAllBoxes() afterwards.
    void setBaseAddress(const TreeItemAddress &baseAddress);
    const TreeItemAddress &baseAddress() const { return m_baseAddress; }
    // The base address followed by the box's "addr".
    TreeItemAddress fullAddress(const QWidget *box) const;

    // Binding. Each call appends an entry; a box bound twice is handled twice.
    void connectBox(QWidget *box, const TreeItemAddress &relative);
    void connectBoxWithState(QWidget *box, const TreeItemAddress &relative, StateFunction state);
    // For any widget, bound or not (a label, a whole group box); replaces an
    // earlier function of the widget and evaluates the new one at once.
    void setStateFunction(QWidget *widget, StateFunction state);
    // Changes only mark the box "dirty"; submitChanges() writes them.
    void connectSubmitBox(QDoubleSpinBox *box, const TreeItemAddress &relative);
    // The box takes its element's hard range now and at every
    // updateAllBoxes(), and its "isRangeViolated" follows the recommended
    // range. Only AbstractPresetValueEditor, QDoubleSpinBox and QSpinBox
    // boxes: any other kind ends the program.
    void watchBoxRange(QWidget *box);
    // toPreset turns a box value into a preset value, toBox the other way;
    // an empty function passes values unchanged.
    void setConverters(QWidget *box, Converter toPreset, Converter toBox);
    // Both are enabled only while a submit box is dirty. Either may be null
    // or be destroyed later.
    void setSubmitButtons(QAbstractButton *submit, QAbstractButton *revert);

    // Sets the box's range from the description of its element (by the last
    // tag of its full address); a tag without description leaves it alone.
    void adaptBoxRange(QWidget *box);

public slots:
    // Loads every box whose address resolves, adapts the ranges and evaluates
    // every state function; nothing is written to the preset meanwhile.
    void updateAllBoxes();
    // Writes every submit box into the preset, then emits
    // submittedChangesToPreset().
    void submitChanges();
    // A change reported by the sending box.
    void onBoxChanged(const QVariant &value);

signals:
    void submittedChangesToPreset();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct BoxRecord;
    struct AddressIndex;

    BoxRecord &recordFor(QWidget *widget);
    const BoxRecord *findRecord(const QWidget *widget) const;
    bool isKnown(const QWidget *widget) const { return m_records.count(widget) > 0; }
    void forgetWidget(QWidget *widget);
    void connectChangeSignal(QWidget *box);

    void handleBoxChange(QWidget *box, const QVariant &reported);
    void writeBoxValue(QWidget *box, const TreeItemAddress &address, const QVariant &presetValue);
    void showPresetValue(QWidget *box, const BoxRecord *record, const QVariant &presetValue);
    QVariant boxValueForPreset(QDoubleSpinBox *box) const;
    bool storedValueEquals(const TreeItemAddress &address, const QVariant &value) const;
    void markDirty(QWidget *box, const TreeItemAddress &address, const QVariant &presetValue);
    void updateSubmitButtons();
    void checkRangeViolation(QWidget *box);

    void evaluateState(QWidget *widget);
    void recordRead(QWidget *box, const QList<TreeItemAddress> &patterns);

    void onValueChanged(const TreeItemAddress &address);
    void onRecommendedRangeChanged(const TreeItemAddress &address);
    enum BoxList { BoundList, SubmitList, RangeList };
    // The boxes of the list at the address, in list order: none unless the
    // address lies below the base address.
    QVector<QWidget *> boxesAt(const TreeItemAddress &address, BoxList list);
    const QVector<QWidget *> &boxList(BoxList list) const;

    DevicePreset *m_preset;
    TreeItemAddress m_baseAddress;
    // In binding order; a box bound twice appears twice.
    QVector<QWidget *> m_boundBoxes;
    QVector<QWidget *> m_submitBoxes;
    QVector<QWidget *> m_rangeBoxes;
    // Widgets with a state function, in the order they got their first one.
    QVector<QWidget *> m_stateWidgets;
    // Widgets that recorded reads, each once, in the order of their first read.
    QVector<QWidget *> m_readingWidgets;
    // Stable records: a state function or converter runs from its record.
    std::unordered_map<const QWidget *, std::unique_ptr<BoxRecord>> m_records;
    QPointer<QAbstractButton> m_submitButton;
    QPointer<QAbstractButton> m_revertButton;
    QMetaObject::Connection m_submitConnection;
    QMetaObject::Connection m_revertConnection;
    // Boxes by relative address; rebuilt after a list or an "addr" changed.
    std::unique_ptr<AddressIndex> m_index;
    bool m_indexStale = true;
    bool m_recording = false;
    bool m_updating = false;
};

// Shows a value in a widget by its kind (see UiPresetConnector). Widgets of
// no kind are left unchanged with a warning.
void setWidgetValue(QWidget *widget, const QVariant &value);
// A combo box with this property reads and writes its Qt::UserRole item data
// instead of its index.
void setUseData(QWidget *comboBox);
// Stores the address in the dynamic property "addr" without binding the
// widget (for widgets that only have a state function).
void setBoxAddress(QWidget *widget, const TreeItemAddress &address);
// The address in the widget's "addr"; empty when it is missing or holds
// something that is no address.
TreeItemAddress boxAddress(const QWidget *widget);
// The box's range from the item's description, then the item's value.
void setupSpinBoxFromItem(const TreeItem *item, QDoubleSpinBox *box);
