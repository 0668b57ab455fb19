/*
 * Implements a tree whose items hold a value and own their children, with a description per item
 * that supplies the tag, the value conversion and the rules for how many children may exist.
 * Parent pointer and child list mirror each other, so moves and removals go through
 * detachFromParent(). Changes are announced by signals of the root item: a value change climbs the
 * parents collecting the path, a structure change names the item whose children changed.
 * createChild(), attachChild(), removeChildren(), setParsedValue() and correctStructure() work
 * silently, so a caller that needs listeners to know has to report the change itself.
 */
#include "treeitem.h"

#include "treeitemdescription.h"
#include "zevexception.h"

#include <QDebug>
#include <QVarLengthArray>

#include <algorithm>

#include <cstring>
#include <memory>

namespace {

// Queued connections can only carry argument types known to the meta-type system. Registration
// runs during static initialisation, before any item can send a signal from main().
void registerTreeItemMetaTypes()
{
    qRegisterMetaType<TreeItem *>("TreeItem*");
    qRegisterMetaType<QList<TreeItem *>>("QList<TreeItem*>");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerTreeItemMetaTypes)

TreeItem::TreeItem(const TreeItemDescription *description, bool createDefaultChildren, TreeItem *parent)
    : m_description(description), m_parent(parent)
{
    Q_ASSERT(description);
    m_value = description->cleanedDefaultValue();
    if (!createDefaultChildren)
        return;
    // A constructor that throws never gets its destructor run, so the children built so far have
    // to be deleted here before the exception goes on.
    try {
        addDefaultChildren();
    } catch (...) {
        deleteChildren();
        throw;
    }
}

void TreeItem::addDefaultChildren()
{
    // Every preset builds its whole default tree, so this spares createChild()'s
    // search for the rule and count of siblings per child: a rule's children
    // are counted from the rules before it. Where createChild() would refuse a
    // child, it is called to refuse it alike.
    const QList<ChildRule> &rules = m_description->childRules();
    int total = 0;
    for (const ChildRule &rule : rules)
        total += qMax(0, rule.minElements);
    m_children.reserve(total);
    for (int r = 0; r < rules.size(); ++r) {
        const ChildRule &rule = rules.at(r);
        if (rule.minElements <= 0)
            continue;
        // createChild() holds a description to its first rule.
        int maxElements = rule.maxElements;
        // Children that earlier rules for the same description have already added. With a first
        // rule of minimum 1 and maximum 2 and a second of minimum 2, existing is 1: the first
        // child of the second rule is appended, the next one finds 1 + 1 >= 2 and goes to
        // createChild(), which throws.
        int existing = 0;
        bool first = true;
        for (int e = 0; e < r; ++e) {
            if (rules.at(e).child != rule.child)
                continue;
            if (first)
                maxElements = rules.at(e).maxElements;
            first = false;
            existing += qMax(0, rules.at(e).minElements);
        }
        for (int i = 0; i < rule.minElements; ++i) {
            if (existing + i >= maxElements)
                createChild(rule.child);
            else
                m_children.append(new TreeItem(rule.child, true, this));
        }
    }
}

// Detaching comes first so that the parent's list never keeps a pointer to a deleted item.
TreeItem::~TreeItem()
{
    detachFromParent();
    deleteChildren();
}

// The list is emptied and each parent pointer cleared before the delete, so the child's destructor
// finds no parent and does not search or alter a list that is being walked.
void TreeItem::deleteChildren()
{
    const QList<TreeItem *> children = m_children;
    m_children.clear();
    for (TreeItem *child : children) {
        child->m_parent = nullptr;
        delete child;
    }
}

const QString &TreeItem::xmlTag() const
{
    return m_description->xmlTag();
}

QString TreeItem::name() const
{
    return m_description->name();
}

qint32 TreeItem::binaryValue() const
{
    return m_description->binaryValueFromVariant(m_value);
}

bool TreeItem::hasTag(const QString &xmlTag) const
{
    // Lookups by tag compare every sibling; most differ in length, which
    // spares the call into the string comparison, and a tag taken from a
    // description shares its text with the tags of that description's items.
    // Equal lengths are compared in place: the library's comparison is a call
    // and a dispatch, which a tag of a few characters does not repay.
    const QString &tag = m_description->xmlTag();
    if (tag.size() != xmlTag.size())
        return false;
    const QChar *own = tag.constData();
    const QChar *other = xmlTag.constData();
    return own == other || std::memcmp(own, other, size_t(tag.size()) * sizeof(QChar)) == 0;
}

// Counts only matching children: n = 1 gives the second child with the tag, whatever stands
// between. A negative n or too few matches throws, so callers never receive null.
TreeItem *TreeItem::child(const QString &xmlTag, int n) const
{
    if (n >= 0) {
        int seen = 0;
        for (TreeItem *c : m_children) {
            // The counter advances only on a matching tag, because && skips its right side
            // otherwise.
            if (c->hasTag(xmlTag) && seen++ == n)
                return c;
        }
    }
    throw ChildNotFoundError(name(), xmlTag);
}

int TreeItem::childCount(const QString &xmlTag) const
{
    int count = 0;
    for (const TreeItem *c : m_children) {
        if (c->hasTag(xmlTag))
            ++count;
    }
    return count;
}

// Compares description pointers, not tags, so two descriptions that share a tag are counted apart
// here but together in childCount().
int TreeItem::countChildrenOf(const TreeItemDescription *description) const
{
    int count = 0;
    for (const TreeItem *c : m_children) {
        if (c->m_description == description)
            ++count;
    }
    return count;
}

QList<TreeItem *> TreeItem::children(const QString &xmlTag) const
{
    QList<TreeItem *> result;
    for (TreeItem *c : m_children) {
        if (c->hasTag(xmlTag))
            result.append(c);
    }
    return result;
}

bool TreeItem::hasChild(const QString &xmlTag) const
{
    for (const TreeItem *c : m_children) {
        if (c->hasTag(xmlTag))
            return true;
    }
    return false;
}

QVariant TreeItem::childValue(const QString &xmlTag) const
{
    for (const TreeItem *c : m_children) {
        if (c->hasTag(xmlTag))
            return c->m_value;
    }
    return QVariant();
}

// The position among siblings of the same description, not among all children: in A, B, A the last
// item has index 1. An item without a parent gives -1.
int TreeItem::siblingIndex() const
{
    if (!m_parent)
        return -1;
    int index = 0;
    for (const TreeItem *sibling : qAsConst(m_parent->m_children)) {
        if (sibling == this)
            break;
        if (sibling->m_description == m_description)
            ++index;
    }
    return index;
}

// A tag without a rule yields a null rule.child and so false.
bool TreeItem::canAddChild(const QString &xmlTag) const
{
    const ChildRule rule = m_description->childRule(xmlTag);
    return rule.child && childCount(xmlTag) < rule.maxElements;
}

bool TreeItem::canRemoveChild(const QString &xmlTag) const
{
    const ChildRule rule = m_description->childRule(xmlTag);
    return rule.child && childCount(xmlTag) > rule.minElements;
}

// Such values are compared by their qint32 binary value, so two variants that convert to the same
// integer count as equal even if the variants differ.
bool TreeItem::usesBinaryComparison() const
{
    if (m_description->hasValueList())
        return true;
    const int type = m_description->type();
    return type == QMetaType::Bool || type == QMetaType::Int || type == QMetaType::Double;
}

bool TreeItem::valueEquals(const QVariant &value) const
{
    if (usesBinaryComparison())
        return binaryValue() == m_description->binaryValueFromVariant(value);
    return m_value == value;
}

TreeItem *TreeItem::clone() const
{
    // Built without default children, since the loop adds exactly those of the source and defaults
    // would double them. The unique_ptr frees a half-built copy if a nested clone throws.
    auto copy = std::make_unique<TreeItem>(m_description, false, nullptr);
    copy->m_children.reserve(m_children.size());
    for (const TreeItem *c : m_children) {
        TreeItem *childCopy = c->clone();
        childCopy->m_parent = copy.get();
        copy->m_children.append(childCopy);
    }
    // An invalid value is not carried over; the copy then keeps the default set by its
    // constructor.
    if (m_value.isValid())
        copy->m_value = m_description->cleanData(m_value);
    return copy.release();
}

bool TreeItem::setValue(const QVariant &value)
{
    // The old state is taken before the assignment, in whichever form the comparison below needs.
    // The new value is stored in either case; the comparison only decides whether it is reported.
    const bool binary = usesBinaryComparison();
    const qint32 oldBinary = binary ? binaryValue() : 0;
    const QVariant oldValue = binary ? QVariant() : m_value;

    m_value = m_description->cleanData(value);

    const bool changed = binary ? binaryValue() != oldBinary : m_value != oldValue;
    if (changed)
        reportChange();
    return changed;
}

void TreeItem::setParsedValue(const QVariant &value)
{
    m_value = m_description->cleanData(value);
}

// Returns false both when n is already the current binary value and when it is refused.
bool TreeItem::setValueIndex(qint32 n)
{
    if (n == binaryValue())
        return false;
    const QVariant converted = m_description->variantFromBinaryValue(n);
    // An invalid conversion (a position outside the value list) would wipe
    // the value; keep the old one instead.
    if (!converted.isValid()) {
        qCritical() << "Refusing binary value" << n << "for item" << xmlTag() << "; keeping"
                    << m_value;
        return false;
    }
    m_value = converted;
    reportChange();
    return true;
}

bool TreeItem::setChildValue(const QString &xmlTag, const QVariant &value)
{
    return child(xmlTag, 0)->setValue(value);
}

bool TreeItem::setChildValueIndex(const QString &xmlTag, qint32 n)
{
    return child(xmlTag, 0)->setValueIndex(n);
}

TreeItem *TreeItem::createChild(const TreeItemDescription *childDescription)
{
    const ChildRule rule = m_description->childRule(childDescription);
    if (countChildrenOf(childDescription) >= rule.maxElements) {
        qWarning() << "Item xmlTag:" << xmlTag() << ", failed to add child:"
                   << childDescription->xmlTag();
        throw FailedChildCreationError(name(), childDescription->xmlTag(),
                                       QStringLiteral("Add not allowed."));
    }
    // The constructor sets the parent but does not enter the item in the list. Appending
    // afterwards means a constructor that throws leaves this item's children as they were.
    auto item = new TreeItem(childDescription, true, this);
    m_children.append(item);
    return item;
}

TreeItem *TreeItem::createChildWithTag(const QString &xmlTag)
{
    const TreeItemDescription *childDescription = m_description->childDescription(xmlTag);
    if (!childDescription)
        throw FailedChildCreationError(name(), xmlTag, QStringLiteral("Child xml-tag not known."));
    return createChild(childDescription);
}

// Sets only the child's side of the link. The caller must put the item into m_children, as
// attachChild() and insertChild() do. The rules on child counts are not consulted.
void TreeItem::adopt(TreeItem *item)
{
    Q_ASSERT(item && item != this);
    item->detachFromParent();
    item->m_parent = this;
}

void TreeItem::appendChild(TreeItem *item)
{
    attachChild(item);
    reportStructureChange();
}

void TreeItem::attachChild(TreeItem *item)
{
    adopt(item);
    m_children.append(item);
}

void TreeItem::insertChild(TreeItem *item, TreeItem *sibling)
{
    // Must precede the position lookup, as the item may already be a child here. Moving A before C
    // in A, B, C first leaves B, C, where C is at 1, giving B, A, C; the earlier index 2 would put
    // A last.
    adopt(item);
    int position = m_children.size();
    // Without a sibling the item goes to the end; a sibling that is not a child here gives -1,
    // which is raised to 0, the front.
    if (sibling)
        position = qMax(0, m_children.indexOf(sibling));
    m_children.insert(position, item);
    reportStructureChange();
}

void TreeItem::removeChild(TreeItem *child)
{
    if (!child || child->m_parent != this) {
        qWarning() << "removeChild: not a child of" << xmlTag();
        return;
    }
    child->detachFromParent();
    // Deletion waits for the event loop, so the pointer is still valid for receivers of the signal
    // below, although the child has already left the tree.
    child->deleteLater();
    reportStructureChange();
}

void TreeItem::removeChildren(const QString &xmlTag)
{
    // A separate list, because each detach removes an entry from m_children.
    const QList<TreeItem *> doomed = children(xmlTag);
    for (TreeItem *c : doomed) {
        c->detachFromParent();
        c->deleteLater();
    }
}

void TreeItem::detachFromParent()
{
    if (m_parent)
        m_parent->m_children.removeOne(this);
    m_parent = nullptr;
}

void TreeItem::setChildCount(const QString &xmlTag, int n)
{
    const int have = childCount(xmlTag);
    if (have < n) {
        const TreeItemDescription *childDescription = m_description->childDescription(xmlTag);
        if (!childDescription)
            throw FailedChildCreationError(name(), xmlTag, QStringLiteral("Child xml-tag not known."));
        for (int i = have; i < n; ++i)
            createChild(childDescription);
    } else {
        // Removes from the end, so the first children with the tag survive: from 3 to 1 takes off
        // the third, then the second. A negative n counts as 0, which keeps constLast() from
        // meeting an empty list. The rule's minimum is not checked.
        for (int i = have; i > qMax(n, 0); --i) {
            TreeItem *last = children(xmlTag).constLast();
            last->detachFromParent();
            last->deleteLater();
        }
    }
    // One signal for the whole call, however many children came or went.
    if (have != childCount(xmlTag))
        reportStructureChange();
}

bool TreeItem::structureHolds() const
{
    // One pass over the children, each matched to its rule by description
    // (children stand in the order of their rules, so the search starts at
    // the rule of the one before). Anything unusual is left to the count by
    // tag in correctStructure(): rules that share a description or a tag,
    // a child no rule names.
    const QList<ChildRule> &rules = m_description->childRules();
    if (rules.isEmpty())
        return true;
    if (!m_description->hasDistinctChildRules())
        return false;
    const int ruleCount = rules.size();
    // Up to 64 counters live on the stack. The array leaves its integers uninitialised, hence the
    // fill.
    QVarLengthArray<int, 64> counts(ruleCount);
    std::fill(counts.begin(), counts.end(), 0);
    // Kept from child to child: for rules A, B, C and children A, B, B, C it moves only twice.
    int r = 0;
    for (const TreeItem *c : m_children) {
        const TreeItemDescription *d = c->m_description;
        int tried = 0;
        while (rules.at(r).child != d) {
            // After as many misses as there are rules, the search has gone full circle and no rule
            // names this child.
            if (++tried == ruleCount)
                return false;
            if (++r == ruleCount)
                r = 0;
        }
        ++counts[r];
    }
    for (int i = 0; i < ruleCount; ++i) {
        const ChildRule &rule = rules.at(i);
        if (counts[i] < rule.minElements || counts[i] > rule.maxElements)
            return false;
    }
    return true;
}

void TreeItem::correctStructure()
{
    // Trees read or built from their descriptions nearly always hold their
    // rules; proving that is cheaper than the count per rule below.
    if (structureHolds())
        return;
    for (const ChildRule &rule : m_description->childRules()) {
        const QString tag = rule.child->xmlTag();
        const int count = childCount(tag);
        // Surplus children stay in the tree and are only logged; missing ones are created with
        // their own default subtrees.
        if (count > rule.maxElements) {
            qWarning() << "Too many children of type " << tag << ", found:" << count
                       << ", allowed:" << rule.maxElements << "Ignoring.";
        } else if (count < rule.minElements) {
            qDebug() << "Not enough children of type " << tag << ", found: " << count
                     << ", required:" << rule.minElements << "Correcting.";
            for (int i = count; i < rule.minElements; ++i)
                createChild(rule.child);
        }
    }
}

void TreeItem::correctStructureRecursively()
{
    // Existing children are corrected first; those that correctStructure() adds afterwards already
    // come with their defaults and need no visit.
    const QList<TreeItem *> children = m_children;
    for (TreeItem *c : children)
        c->correctStructureRecursively();
    correctStructure();
}

// The list starts with the changed item and ends with the root, which emits it, so a listener
// connected to the root hears of changes at any depth.
void TreeItem::reportChange()
{
    QList<TreeItem *> line;
    passChangeUp(line);
}

void TreeItem::passChangeUp(QList<TreeItem *> &line)
{
    line.append(this);
    if (m_parent)
        m_parent->passChangeUp(line);
    else
        emit itemChanged(line);
}

void TreeItem::reportStructureChange()
{
    TreeItem *root = this;
    while (root->m_parent)
        root = root->m_parent;
    // The root sends the signal, but the argument is the item whose child list changed.
    emit root->structureChanged(this);
}
