#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

class TreeItemDescription;

// One node of a preset tree: an element of the kind its description gives,
// with a cleaned value and an ordered list of owned children. Has no Qt
// parent; its parent item owns it (the root is owned by its preset). Value and
// structure changes are reported by the root item's signals.
class TreeItem : public QObject
{
    Q_OBJECT

public:
    // Records the parent without joining its children (the caller appends).
    // The value starts as the description's cleaned default. With
    // createDefaultChildren every child rule gets its min-elements children,
    // recursively. Throws IllegalItemData for a default the description
    // refuses, FailedChildCreationError for a rule with min > max.
    TreeItem(const TreeItemDescription *description, bool createDefaultChildren,
             TreeItem *parent = nullptr);
    // Leaves the parent, then deletes every child.
    ~TreeItem() override;

    const TreeItemDescription *description() const { return m_description; }
    // The description's tag: valid as long as the description.
    const QString &xmlTag() const;
    QString name() const;
    TreeItem *parentItem() const { return m_parent; }
    const QVariant &value() const { return m_value; }
    // The value as the integer of the binary preset image.
    qint32 binaryValue() const;

    // The n-th child with the tag (from 0); throws ChildNotFoundError when
    // there are not more than n of them (always for negative n).
    TreeItem *child(const QString &xmlTag, int n = 0) const;
    int childCount(const QString &xmlTag) const;
    int countChildrenOf(const TreeItemDescription *description) const;
    QList<TreeItem *> children(const QString &xmlTag) const;
    const QList<TreeItem *> &allChildren() const { return m_children; }
    bool hasChild(const QString &xmlTag) const;
    // True when the item's tag is xmlTag; cheaper than comparing xmlTag().
    bool hasTag(const QString &xmlTag) const;
    // The first such child's value; invalid when there is none.
    QVariant childValue(const QString &xmlTag) const;
    // Earlier siblings with the same description; -1 without parent.
    int siblingIndex() const;
    bool canAddChild(const QString &xmlTag) const;
    bool canRemoveChild(const QString &xmlTag) const;

    // Bool, int, double and value-list elements compare values in their
    // binary form, so a change below one binary step is no change.
    bool usesBinaryComparison() const;
    bool valueEquals(const QVariant &value) const;

    // A deep copy without parent; reports nothing.
    TreeItem *clone() const;

    // Stores the cleaned value (even when it counts as unchanged) and reports
    // a change; true when it differs from the old one. IllegalItemData
    // propagates and nothing is stored.
    bool setValue(const QVariant &value);
    // Stores the cleaned value as setValue() does, without comparing it to
    // the old one and without a report: for a tree being read, which
    // nothing watches yet. IllegalItemData propagates and nothing is stored.
    void setParsedValue(const QVariant &value);
    // Stores the value a binary image integer represents (not cleaned).
    // False when n equals binaryValue(). A position outside the value list is
    // refused: the old value stays, a critical message is logged, false.
    bool setValueIndex(qint32 n);
    // setValue on the first child with the tag; ChildNotFoundError when none.
    bool setChildValue(const QString &xmlTag, const QVariant &value);
    // setValueIndex on the first child with the tag; ChildNotFoundError when none.
    bool setChildValueIndex(const QString &xmlTag, qint32 n);

    // Creates a child with its default children and appends it, without a
    // structure report. FailedChildCreationError ("Add not allowed.") beyond
    // the rule's max-elements.
    TreeItem *createChild(const TreeItemDescription *childDescription);
    // As createChild; "Child xml-tag not known." for a tag that is not allowed.
    TreeItem *createChildWithTag(const QString &xmlTag);
    // Takes ownership and appends; reports a structure change.
    void appendChild(TreeItem *item);
    // Takes ownership and appends without a report.
    void attachChild(TreeItem *item);
    // Takes ownership and inserts before the sibling: at the end for none, at
    // the front for an item that is not a child. Reports a structure change.
    void insertChild(TreeItem *item, TreeItem *sibling);
    // Detaches the child at once and deletes it from the event loop; reports
    // a structure change.
    void removeChild(TreeItem *child);
    // Detaches every child with the tag and deletes them later; no report.
    void removeChildren(const QString &xmlTag);
    void detachFromParent();
    // Adds default children or removes the last ones until there are n;
    // reports one structure change when the count changed.
    void setChildCount(const QString &xmlTag, int n);
    // Adds children missing below each rule's min-elements; no report.
    void correctStructure();
    void correctStructureRecursively();

signals:
    // line: from the changed item up to and including the root.
    void itemChanged(const QList<TreeItem *> &line);
    // parent: the item whose children were added, inserted or removed.
    void structureChanged(TreeItem *parent);

private:
    void addDefaultChildren();
    bool structureHolds() const;
    void adopt(TreeItem *item);
    void reportChange();
    void passChangeUp(QList<TreeItem *> &line);
    void reportStructureChange();
    void deleteChildren();

    const TreeItemDescription *m_description;
    TreeItem *m_parent;
    QList<TreeItem *> m_children;
    QVariant m_value;
};

