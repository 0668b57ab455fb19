#pragma once

#include "presetissue.h"
#include "treeitemaddress.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

class DevicePreset;
class TreeItemDescription;

// The schema of one preset family: every element description keyed by
// xml-tag, the root item's tag, the routing-matrix flag, and the rules through
// which a DevicePreset changes values and structure, finds issues and asks for
// recommended ranges. Families override the rules. Built once at start-up; it
// does not change afterwards.
class PresetDescription
{
public:
    // An empty description (no elements, no root tag, routing matrix on), to
    // be filled with addItemDescription/addChildRule or readFile.
    PresetDescription();
    // Reads a device-description file (a built-in resource path). A
    // description that cannot be loaded ends the program (fatal log).
    explicit PresetDescription(const QString &path);
    virtual ~PresetDescription();

    // Rule operations; the base applies no cross-element rule.
    // True when the stored value changed.
    virtual bool setValue(DevicePreset *preset, const TreeItemAddress &address,
                          const QVariant &value) const;
    virtual void setChildCount(DevicePreset *preset, const TreeItemAddress &parentAddress,
                               const QString &childTag, int n) const;
    virtual QList<PresetIssue> findIssues(const DevicePreset *preset) const;
    // (min, max) of the element at the address; the whole double range for an
    // address whose last tag is not described.
    virtual QPair<double, double> recommendedRange(const DevicePreset *preset,
                                                   const TreeItemAddress &address) const;
    // Address patterns whose recommended range depends on the changed item.
    virtual QList<TreeItemAddress> dependentAddresses(const TreeItemAddress &changed) const;

    // Reads a device-description file into this description without ending
    // the program: false (and the reason in error) when the file is missing,
    // unreadable or names no root item.
    bool readFile(const QString &path, QString *error = nullptr);

    // The description stored under the tag; a new one when none is stored
    // yet (name and type are ignored for an existing one).
    TreeItemDescription *addItemDescription(const QString &name, const QString &xmlTag, int type);
    // False when the tags are equal or either is not described.
    bool addChildRule(const QString &parentTag, const QString &childTag, int minElements,
                      int maxElements);
    const TreeItemDescription *itemDescription(const QString &xmlTag) const;
    const QMap<QString, TreeItemDescription *> &itemDescriptions() const { return m_descriptions; }
    // max-elements of the parent's rule for the child; 0 when unknown.
    int maxChildren(const QString &parentTag, const QString &childTag) const;
    // Display name of the root item's description; empty when not described.
    QString name() const;
    // True when every segment's index is below its rule's max-elements,
    // starting at the root item; negative indices pass.
    bool isValidAddress(const TreeItemAddress &address) const;

    const QString &rootItemTag() const { return m_rootItemTag; }
    void setRootItemTag(const QString &tag) { m_rootItemTag = tag; }
    bool hasRoutingMatrix() const { return m_hasRoutingMatrix; }
    void setHasRoutingMatrix(bool hasMatrix) { m_hasRoutingMatrix = hasMatrix; }

private:
    Q_DISABLE_COPY(PresetDescription)

    QMap<QString, TreeItemDescription *> m_descriptions;
    QString m_rootItemTag;
    bool m_hasRoutingMatrix = true;
};
