/*
 * Keeps a preset's item tree, routing matrix and context behind one address scheme and turns their
 * changes into signals of the preset. A read looks at the first tag of the address to choose
 * context, matrix or tree; setValue() hands the write to the description, which comes back through
 * item() to find its target. Code that exchanges the device goes through replaceDeviceItem(), code
 * that builds a default tree through makeRootItem() and then initRouting(), so that the matrix is
 * sized from the new device. copyFrom(), reset() and setDeviceItem() bracket this work with
 * presetAboutToChange and presetChanged.
 */
#include "devicepreset.h"

#include "presetcontext.h"
#include "presetdescription.h"
#include "presetxmlwriter.h"
#include "routingmatrix.h"
#include "storabletext.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "zevexception.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QRegularExpression>

// Word characters of preset names: letters and digits of any script,
// combining marks and the underscore.
#define WORD_CHARACTERS "\\p{L}\\p{N}\\p{M}_"

namespace {

const QString configurationTag = QStringLiteral("configuration");
const QString deviceTag = QStringLiteral("device");
const QString inputTag = QStringLiteral("input");
const QString outputTag = QStringLiteral("output");
const QString nameTag = QStringLiteral("name");
const QString contextTag = QStringLiteral("context");
const QString matrixTag = QStringLiteral("matrix");

// The n-th child of `parent` with the tag, or none; never throws.
TreeItem *childOrNull(const TreeItem *parent, const QString &tag, int n)
{
    if (n < 0)
        return nullptr;
    // Only children with the tag are counted: for n = 1 the first match lowers n to 0 and the
    // second match is returned.
    for (TreeItem *child : parent->allChildren()) {
        if (child->hasTag(tag)) {
            if (n == 0)
                return child;
            --n;
        }
    }
    return nullptr;
}

} // namespace

DevicePreset::DevicePreset(const PresetDescription *description, QObject *parent)
    : QObject(parent)
    , m_description(description)
    , m_routingMatrix(new RoutingMatrix(this))
{
    Q_ASSERT(description);
    // The tree has to exist before initRouting(), which counts the inputs and outputs of its
    // device item.
    makeRootItem();
    initRouting();
}

DevicePreset::DevicePreset(const PresetDescription *description, std::unique_ptr<TreeItem> device,
                           QObject *parent)
    : QObject(parent)
    , m_description(description)
    , m_routingMatrix(new RoutingMatrix(this))
{
    Q_ASSERT(description && device);
    // The device is passed by reference, so after a false answer it is still owned here and can be
    // handed to replaceDeviceItem(), which swaps it for the default device built by
    // makeRootItem().
    if (!makeRootItemAround(device)) {
        makeRootItem();
        initRouting();
        replaceDeviceItem(device.release());
        return;
    }
    initRouting();
}

DevicePreset::~DevicePreset() = default;

void DevicePreset::makeRootItem()
{
    const TreeItemDescription *rootDescription = m_description->itemDescription(configurationTag);
    Q_ASSERT_X(rootDescription, "DevicePreset", "the description has no \"configuration\" element");
    // The assignment deletes a previous root, and its signal connections go with it; the new root
    // therefore has to be connected again.
    m_rootItem = std::make_unique<TreeItem>(rootDescription, true, nullptr);
    connectRootItem();
}

// The tree that replaceDeviceItem() leaves in a new preset: the root's default
// children without the one default device, the device appended, the structure
// corrected. False, with nothing built, when the root's rules do not ask for
// exactly one device.
bool DevicePreset::makeRootItemAround(std::unique_ptr<TreeItem> &deviceItem)
{
    const TreeItemDescription *rootDescription = m_description->itemDescription(configurationTag);
    Q_ASSERT_X(rootDescription, "DevicePreset", "the description has no \"configuration\" element");
    int deviceRules = 0;
    const TreeItemDescription *defaultDevice = nullptr;
    for (const ChildRule &rule : rootDescription->childRules()) {
        if (rule.child->xmlTag() != deviceTag)
            continue;
        ++deviceRules;
        // A rule with a minimum of 0 or 2 leaves defaultDevice null, and a second device rule
        // raises the count to 2; either way the caller has to take the route over the complete
        // default tree.
        if (rule.minElements == 1 && rule.maxElements >= 1)
            defaultDevice = rule.child;
    }
    if (deviceRules != 1 || !defaultDevice)
        return false;

    // Starts without default children, so that the loop can create the minimum number of each kind
    // and leave out the device. A rule with a minimum of 0 adds nothing.
    auto root = std::make_unique<TreeItem>(rootDescription, false, nullptr);
    for (const ChildRule &rule : rootDescription->childRules()) {
        if (rule.child == defaultDevice)
            continue;
        for (int i = 0; i < rule.minElements; ++i)
            root->createChild(rule.child);
    }
    root->attachChild(deviceItem.release());
    root->correctStructureRecursively();
    m_rootItem = std::move(root);
    // Connected only after the structure is corrected, so signals sent while the tree is put
    // together reach no slot of this preset.
    connectRootItem();
    return true;
}

void DevicePreset::connectRootItem()
{
    connect(m_rootItem.get(), &TreeItem::itemChanged, this, &DevicePreset::onItemChanged,
            Qt::UniqueConnection);
    connect(m_rootItem.get(), &TreeItem::structureChanged, this, &DevicePreset::onStructureChanged,
            Qt::UniqueConnection);
}

void DevicePreset::initRouting()
{
    const TreeItem *device = deviceItem();
    m_routingMatrix->setDimensions(device->childCount(inputTag), device->childCount(outputTag));
    // reset() comes here again with the same matrix object. Qt::UniqueConnection keeps a single
    // connection; a second one would announce each routing change twice.
    connect(m_routingMatrix, &RoutingMatrix::entryChanged, this, &DevicePreset::onEntryChanged,
            Qt::UniqueConnection);
}

DevicePreset *DevicePreset::clone(QObject *parent) const
{
    // The constructor corrects the structure around the cloned device and sizes the copy's matrix
    // before the routing entries are taken over below.
    auto *copy = new DevicePreset(m_description, std::unique_ptr<TreeItem>(deviceItem()->clone()), parent);
    // The clone holds the context but does not forward its changes.
    copy->m_context = m_context;
    copy->m_presetTypeId = m_presetTypeId;
    copy->m_routingMatrix->assign(*m_routingMatrix);
    return copy;
}

void DevicePreset::copyFrom(const DevicePreset &other)
{
    emit presetAboutToChange();
    // Cloned before anything is replaced, so copying a preset onto itself works.
    TreeItem *device = other.deviceItem()->clone();
    // The root carries the child rules by which replaceDeviceItem() corrects the structure, so
    // another description needs a new root before the device is attached.
    if (other.m_description != m_description) {
        m_description = other.m_description;
        makeRootItem();
    }
    // Goes through setContext() instead of a plain assignment, so the old context is disconnected
    // and changes of the new one are forwarded.
    setContext(other.m_context);
    m_presetTypeId = other.m_presetTypeId;
    replaceDeviceItem(device);
    m_routingMatrix->assign(*other.m_routingMatrix);
    emit presetChanged();
}

void DevicePreset::reset(const PresetDescription *description, int presetTypeId)
{
    Q_ASSERT(description);
    emit presetAboutToChange();
    m_presetTypeId = presetTypeId;
    m_description = description;
    // Pointers to the old root end here. The context stays set, and the matrix object is kept and
    // only resized by initRouting().
    makeRootItem();
    initRouting();
    emit presetChanged();
}

void DevicePreset::setDeviceItem(TreeItem *deviceItem)
{
    emit presetAboutToChange();
    replaceDeviceItem(deviceItem);
    emit presetChanged();
}

void DevicePreset::replaceDeviceItem(TreeItem *item)
{
    // child() throws when the tree has no device; the unique_ptr then frees the new item, which
    // already belongs to the preset. The item must not be the current device, because that one is
    // deleted before the attach.
    std::unique_ptr<TreeItem> newDevice(item);
    delete m_rootItem->child(deviceTag, 0);
    m_rootItem->attachChild(newDevice.release());
    m_rootItem->correctStructureRecursively();
    // Counted after the correction, which may have changed the number of inputs or outputs. The
    // item is still valid, as release() only passed it on to the root.
    m_routingMatrix->setDimensions(item->childCount(inputTag), item->childCount(outputTag));
}

void DevicePreset::setContext(PresetContext *context)
{
    // Without this, setting the same context twice would forward each of its changes twice, and a
    // replaced context would go on being heard. m_context is a QPointer, so it is null here if the
    // context has been destroyed in the meantime.
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    if (m_context)
        connect(m_context, &PresetContext::valueChanged, this, &DevicePreset::valueChanged);
}

PresetContext *DevicePreset::context() const
{
    return m_context;
}

QVariant DevicePreset::value(const TreeItemAddress &address) const
{
    if (!address.isEmpty()) {
        const QString &first = address.segment(0).tag;
        // Without a context the answer is an invalid value and not an exception, unlike a tree
        // address that does not resolve.
        if (first == contextTag)
            return m_context ? m_context->value(address) : QVariant();
        if (first == matrixTag)
            return m_routingMatrix->value(address);
    }
    const TreeItem *found = item(address);
    // An enumerated item answers with its list position, the same form that setValue() and
    // setValues() accept. An empty address reads the root item.
    if (found->description()->type() == TreeItemDescription::EnumType)
        return found->binaryValue();
    return found->value();
}

QVariantList DevicePreset::values(const QList<TreeItemAddress> &patterns) const
{
    QVariantList result;
    // The value of an item found in the tree is read from it, not from its
    // address resolved again; a pattern that value() would send to the
    // context or the routing matrix goes the way of value().
    for (const TreeItemAddress &pattern : patterns) {
        if (!pattern.isEmpty()) {
            const QString &first = pattern.segment(0).tag;
            if (first == contextTag || first == matrixTag) {
                const QList<TreeItemAddress> addresses = expandAddresses(patterns);
                result.reserve(addresses.size());
                for (const TreeItemAddress &address : addresses)
                    result.append(value(address));
                return result;
            }
        }
    }
    // A pattern that matches nothing adds no value and one with a negative index can add several,
    // so results do not line up with the patterns one to one.
    const QList<TreeItem *> items = findItems(patterns);
    result.reserve(items.size());
    for (const TreeItem *found : items) {
        if (found->description()->type() == TreeItemDescription::EnumType)
            result.append(found->binaryValue());
        else
            result.append(found->value());
    }
    return result;
}

bool DevicePreset::hasItem(const TreeItemAddress &address) const noexcept
{
    try {
        if (!address.isEmpty()) {
            const QString &first = address.segment(0).tag;
            if (first == contextTag)
                return m_context && m_context->has(address);
            // Both constructors create a matrix object, so its presence says nothing; the
            // description decides whether matrix addresses count.
            if (first == matrixTag)
                return m_description->hasRoutingMatrix() && m_routingMatrix->hasEntry(address);
        }
        const TreeItem *current = m_rootItem.get();
        for (const TreeItemAddress::Segment &segment : address.segments()) {
            // Uses childOrNull() because child() throws for a missing item. A negative index is
            // refused too, so a pattern does not count as an item.
            current = childOrNull(current, segment.tag, segment.index);
            if (!current)
                return false;
        }
        return true;
    } catch (...) {
        // A context is outside code; whatever it throws means "no such item".
        return false;
    }
}

TreeItem *DevicePreset::item(const TreeItemAddress &address) const
{
    // An empty address ends at the root. Otherwise child() throws at the first segment that has no
    // match, so callers get no null pointer for a missing item.
    TreeItem *current = m_rootItem.get();
    for (const TreeItemAddress::Segment &segment : address.segments())
        current = current->child(segment.tag, segment.index);
    return current;
}

QList<TreeItem *> DevicePreset::findItems(const QList<TreeItemAddress> &patterns) const
{
    QList<TreeItem *> result;
    for (const TreeItemAddress &pattern : patterns) {
        // Walks the tree one segment at a time, keeping the items matched so far. For device[0],
        // output[-1], gain[0] in a device with four outputs that each have a gain, the level grows
        // from the root to 1, 4 and again 4 items. An empty pattern selects the root.
        QList<TreeItem *> level{m_rootItem.get()};
        for (const TreeItemAddress::Segment &segment : pattern.segments()) {
            QList<TreeItem *> next;
            for (const TreeItem *parent : qAsConst(level)) {
                if (segment.index < 0) {
                    for (TreeItem *child : parent->allChildren()) {
                        if (child->hasTag(segment.tag))
                            next.append(child);
                    }
                } else if (TreeItem *child = childOrNull(parent, segment.tag, segment.index)) {
                    next.append(child);
                }
            }
            level.swap(next);
            if (level.isEmpty())
                break;
        }
        // Results follow the order of the patterns and are not made unique: an item matched by two
        // patterns appears twice, and setValues() then writes it twice.
        result.append(level);
    }
    return result;
}

QList<TreeItemAddress> DevicePreset::expandAddresses(const QList<TreeItemAddress> &patterns) const
{
    QList<TreeItemAddress> result;
    const QList<TreeItem *> items = findItems(patterns);
    result.reserve(items.size());
    for (const TreeItem *found : items)
        result.append(addressOf(found));
    return result;
}

TreeItemAddress DevicePreset::addressOf(const TreeItem *item) const
{
    // Every check and repair asks for addresses; the segments are filled in
    // place, from the item up, in one allocation.
    int depth = 0;
    // The root has no parent and is not counted, so its address is empty; a null item gives an
    // empty address as well.
    for (const TreeItem *current = item; current && current->parentItem(); current = current->parentItem())
        ++depth;
    QVector<TreeItemAddress::Segment> segments(depth);
    // Fills from the back: at depth 3 the item itself goes to segment 2, its parent to 1 and the
    // device to 0. The first loop has counted the parents, so no null check is needed here.
    for (const TreeItem *current = item; depth > 0; current = current->parentItem())
        segments[--depth] = TreeItemAddress::Segment{current->xmlTag(), current->siblingIndex()};
    return TreeItemAddress(std::move(segments));
}

TreeItem *DevicePreset::deviceItem() const
{
    return m_rootItem->child(deviceTag, 0);
}

TreeItem *DevicePreset::output(int n) const
{
    return deviceItem()->child(outputTag, n);
}

int DevicePreset::outputCount() const
{
    return deviceItem()->childCount(outputTag);
}

int DevicePreset::childCount(const TreeItemAddress &address, const QString &xmlTag) const
{
    return item(address)->childCount(xmlTag);
}

const TreeItemDescription *DevicePreset::itemDescription(const QString &xmlTag) const
{
    return m_description->itemDescription(xmlTag);
}

QString DevicePreset::name() const
{
    return deviceItem()->childValue(nameTag).toString();
}

QList<PresetIssue> DevicePreset::findIssues() const
{
    return m_description->findIssues(this);
}

QPair<double, double> DevicePreset::recommendedRange(const TreeItemAddress &address) const
{
    return m_description->recommendedRange(this, address);
}

bool DevicePreset::setValue(const TreeItemAddress &address, const QVariant &value)
{
    // The descriptions exchange enumerated values as list positions; a text
    // read as a number would quietly become position 0.
    if (value.userType() == QMetaType::QString) {
        const TreeItem *target = item(address);
        const TreeItemDescription *description = target->description();
        if (description->type() == TreeItemDescription::EnumType) {
            const QString text = value.toString();
            // The text of an entry wins over its reading as a number: with the list 1, 2, 4 the
            // text "2" is stored as position 1. Only a text that is no entry is tried as a
            // position.
            const int entry = description->valueList().indexOf(text);
            if (entry >= 0)
                return m_description->setValue(this, address, entry);
            bool isNumber = false;
            const int position = text.toInt(&isNumber);
            if (!isNumber)
                throw IllegalItemData(value, target->xmlTag());
            // The position is passed on as an int, because the description turns the value of an
            // enumerated item into a number with toInt().
            return m_description->setValue(this, address, position);
        }
    }
    return m_description->setValue(this, address, value);
}

bool DevicePreset::setValues(const QList<TreeItemAddress> &patterns, const QVariant &value)
{
    bool changed = false;
    const QList<TreeItem *> items = findItems(patterns);
    for (TreeItem *found : items) {
        // The |= evaluates its right side even when changed is already true. A short-circuiting ||
        // would stop writing after the first item that changed.
        if (found->description()->type() == TreeItemDescription::EnumType)
            changed |= found->setValueIndex(value.toInt());
        else
            changed |= found->setValue(value);
    }
    return changed;
}

void DevicePreset::setChildCount(const TreeItemAddress &address, const QString &xmlTag, int n)
{
    m_description->setChildCount(this, address, xmlTag, n);
}

void DevicePreset::setOutputCount(int n)
{
    m_description->setChildCount(this, TreeItemAddress{deviceTag}, outputTag, n);
    const TreeItem *device = deviceItem();
    // The counts are read back from the device instead of using n, so the matrix follows what the
    // tree really holds. setChildCount() alone does not resize the matrix here.
    m_routingMatrix->setDimensions(device->childCount(inputTag), device->childCount(outputTag));
}

void DevicePreset::setName(const QString &name)
{
    // Checked before the write, so a refused name leaves the stored one as it was.
    if (!isValidName(name))
        throw IllegalPresetName(name, QStringLiteral("bad name"));
    deviceItem()->setChildValue(nameTag, name);
}

bool DevicePreset::isValidName(const QString &name)
{
    // size() counts UTF-16 units, so a letter outside the basic plane uses two of the 22.
    if (name.size() > MaxNameLength) {
        qDebug() << "name to long";
        return false;
    }
    // The first class has no blank and must match once, which refuses an empty name and a leading
    // blank. "Main (L)" passes, "Main-L" does not. The anchored pattern has to cover the whole
    // text, not just a part of it.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[" WORD_CHARACTERS "()][()" WORD_CHARACTERS " ]*")));
    return StorableText::isStorable(name) && pattern.match(name).hasMatch();
}

QString DevicePreset::sanitizeName(const QString &text)
{
    static const QRegularExpression forbidden(QStringLiteral("[^" WORD_CHARACTERS "() ]"));
    // Patterns do not match in a text with a lone surrogate: those go first.
    QString name = StorableText::replaceUnstorable(text.trimmed(), QLatin1Char('_'));
    // Replaces character by character, so "Main-L/R" becomes "Main_L_R". Blanks at the ends were
    // trimmed before, and a text of blanks alone arrives here empty.
    name.replace(forbidden, QStringLiteral("_"));
    if (name.isEmpty())
        return QCoreApplication::translate("DevicePreset", "(unnamed)");
    // The limit counts UTF-16 units; a cut inside a surrogate pair would
    // leave half a character, which isValidName() refuses.
    int length = qMin(name.size(), int(MaxNameLength));
    // With 23 units of which the last two form a pair, length starts at 22, the unit at 21 is the
    // high half, and the cut moves back to 21.
    if (length < name.size() && name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length);
}

void DevicePreset::save(const QString &filePath) const
{
    PresetXmlWriter writer(*this);
    if (!writer.writeFile(filePath, nullptr))
        throw PresetSaveFailed(filePath);
}

void DevicePreset::onItemChanged(const QList<TreeItem *> &line)
{
    // A preset being read (a file, an image, a project of many presets)
    // changes every item before anyone listens: the address and the
    // dependent ranges are worked out only for listeners.
    static const QMetaMethod valueChangedSignal = QMetaMethod::fromSignal(&DevicePreset::valueChanged);
    static const QMetaMethod rangeChangedSignal =
        QMetaMethod::fromSignal(&DevicePreset::recommendedRangeChanged);
    const bool valueListened = isSignalConnected(valueChangedSignal);
    const bool rangeListened = isSignalConnected(rangeChangedSignal);
    TreeItemAddress address;
    if (valueListened || rangeListened) {
        // The line begins with the changed item and ends with the root, which has no segment, so
        // the walk starts at size - 2. A line of gain, output, device, root is read at 2, 1, 0 and
        // gives device, output, gain.
        for (int i = line.size() - 2; i >= 0; --i) {
            const TreeItem *changed = line.at(i);
            address.append(TreeItemAddress{changed->xmlTag(), changed->siblingIndex()});
        }
    }
    if (valueListened)
        emit valueChanged(address);
    // Sent whether or not the address was worked out, because it carries the items themselves.
    emit itemChanged(line);
    if (!rangeListened)
        return;
    // The description may answer with patterns; expanding them announces only items that exist in
    // this tree.
    const QList<TreeItemAddress> dependents =
        expandAddresses(m_description->dependentAddresses(address));
    for (const TreeItemAddress &dependent : dependents)
        emit recommendedRangeChanged(dependent);
}

void DevicePreset::onStructureChanged(TreeItem *item)
{
    emit structureChanged(addressOf(item));
}

void DevicePreset::onEntryChanged(int inpPos, int outPos)
{
    emit routingItemChanged(inpPos, outPos);
    // Routing changes are also reported as value changes under their matrix address, so a listener
    // to valueChanged alone hears of them.
    emit valueChanged(RoutingMatrix::address(inpPos, outPos));
}
