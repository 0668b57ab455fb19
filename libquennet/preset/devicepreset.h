#pragma once

#include "treeitemaddress.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QVariant>

#include <memory>

class PresetContext;
class PresetDescription;
struct PresetIssue;
class RoutingMatrix;
class TreeItem;
class TreeItemDescription;

// One complete setting of a device: a tree of values built from a
// PresetDescription, the input-to-output routing matrix, an optional preset
// context and the preset type id. Every other part of the program reads and
// writes preset values here, by TreeItemAddress: "context" addresses go to
// the context, "matrix" addresses to the routing matrix, all others to the
// tree. Writes through setValue() run the description's rules.
class DevicePreset : public QObject
{
    Q_OBJECT

public:
    // Preset type id of a preset whose type has not been set.
    static constexpr int NoPresetType = -3;
    // Longest name that isValidName() accepts, in characters.
    static constexpr int MaxNameLength = 22;

    // Builds the description's default tree (root tag "configuration"), a
    // routing matrix sized from it, no context, type id NoPresetType.
    // Emits nothing. The description must outlive the preset.
    explicit DevicePreset(const PresetDescription *description, QObject *parent = nullptr);
    // The preset that setDeviceItem(deviceItem) makes of a new preset, without
    // building the default device that it replaces: readers and clones bring
    // their own. Emits nothing.
    DevicePreset(const PresetDescription *description, std::unique_ptr<TreeItem> deviceItem,
                 QObject *parent = nullptr);
    ~DevicePreset() override;

    // A deep copy with the same description, context (held but not
    // forwarded), type id, device subtree and routing entries. Emits nothing.
    DevicePreset *clone(QObject *parent = nullptr) const;
    // Makes this preset a copy of `other`, between presetAboutToChange and
    // presetChanged, without per-item signals.
    void copyFrom(const DevicePreset &other);
    // Replaces the tree by the default tree of `description`.
    void reset(const PresetDescription *description, int presetTypeId);
    // Replaces the device subtree by `deviceItem` (ownership passes to the
    // preset) and corrects the structure of the whole tree.
    void setDeviceItem(TreeItem *deviceItem);

    // The context is not owned; its valueChanged is forwarded as valueChanged.
    void setContext(PresetContext *context);
    PresetContext *context() const;

    void setPresetTypeId(int presetTypeId) { m_presetTypeId = presetTypeId; }
    int presetTypeId() const { return m_presetTypeId; }
    const PresetDescription *description() const { return m_description; }
    TreeItem *rootItem() const { return m_rootItem.get(); }
    RoutingMatrix *routingMatrix() const { return m_routingMatrix; }

    // Reading. value() and item() throw ChildNotFoundError for a tree address
    // that does not resolve; hasItem() is the check that never throws.
    // An enumerated element's value is its position in the value list (int).
    QVariant value(const TreeItemAddress &address) const;
    QVariantList values(const QList<TreeItemAddress> &patterns) const;
    bool hasItem(const TreeItemAddress &address) const noexcept;
    TreeItem *item(const TreeItemAddress &address) const;
    // Patterns: a negative index selects every child with that tag.
    QList<TreeItem *> findItems(const QList<TreeItemAddress> &patterns) const;
    QList<TreeItemAddress> expandAddresses(const QList<TreeItemAddress> &patterns) const;
    // The address of an item of this preset's tree (empty for the root).
    TreeItemAddress addressOf(const TreeItem *item) const;
    TreeItem *deviceItem() const;
    TreeItem *output(int n) const;
    int outputCount() const;
    int childCount(const TreeItemAddress &address, const QString &xmlTag) const;
    const TreeItemDescription *itemDescription(const QString &xmlTag) const;
    QString name() const;
    QList<PresetIssue> findIssues() const;
    QPair<double, double> recommendedRange(const TreeItemAddress &address) const;

    // Writing. setValue() runs the description's rules; setValues() writes
    // straight to every selected item (enumerated items take an int position).
    // setValue() also takes an enumerated value as the text of its entry;
    // a text that is neither an entry nor a number throws IllegalItemData
    // and stores nothing.
    bool setValue(const TreeItemAddress &address, const QVariant &value);
    bool setValues(const QList<TreeItemAddress> &patterns, const QVariant &value);
    void setChildCount(const TreeItemAddress &address, const QString &xmlTag, int n);
    void setOutputCount(int n);
    // Throws IllegalPresetName ("bad name") when isValidName() refuses it.
    void setName(const QString &name);
    // At most MaxNameLength characters: a word character or parenthesis,
    // then word characters, parentheses and blanks.
    static bool isValidName(const QString &name);
    // A name that isValidName() accepts: trimmed, other characters replaced
    // by "_", cut to MaxNameLength, "(unnamed)" when empty.
    static QString sanitizeName(const QString &text);

    // Writes the preset as an XML document; throws PresetSaveFailed. A
    // failed write leaves an existing file at the path unchanged.
    void save(const QString &filePath) const;

    // Sizes the routing matrix from the device item and connects it (once).
    void initRouting();
    // Deletes the current device item, attaches `item` instead, corrects the
    // structure and sizes the routing matrix. Emits nothing.
    void replaceDeviceItem(TreeItem *item);

signals:
    void presetAboutToChange();
    void presetChanged();
    void structureChanged(const TreeItemAddress &addr);
    void valueChanged(const TreeItemAddress &addr);
    void recommendedRangeChanged(const TreeItemAddress &addr);
    void routingItemChanged(int inpPos, int outPos);
    void itemChanged(const QList<TreeItem *> &line);

private:
    void makeRootItem();
    void connectRootItem();
    bool makeRootItemAround(std::unique_ptr<TreeItem> &deviceItem);
    void connectContext();
    void onItemChanged(const QList<TreeItem *> &line);
    void onStructureChanged(TreeItem *item);
    void onEntryChanged(int inpPos, int outPos);

    const PresetDescription *m_description;
    std::unique_ptr<TreeItem> m_rootItem;
    RoutingMatrix *m_routingMatrix;
    QPointer<PresetContext> m_context;
    int m_presetTypeId = NoPresetType;
};
