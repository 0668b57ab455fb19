#pragma once

#include "childrule.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The description of one kind of preset element, identified by its xml-tag:
// value type, display name and unit, value list, default, legal range, the
// linear transform to the integer of the binary preset image, and the allowed
// children. Owned by its PresetDescription; tree items only refer to it.
class TreeItemDescription
{
public:
    // Value type of an enumerated element: it holds the text of one entry of
    // its value list.
    static constexpr int EnumType = -2;

    // type: a meta-type id (QMetaType::Void, Bool, Int, Double, QString, the
    // id of FloatVector) or EnumType.
    TreeItemDescription(const QString &name, const QString &xmlTag, int type);

    const QString &name() const { return m_name; }
    const QString &xmlTag() const { return m_xmlTag; }
    int type() const { return m_type; }
    const QString &unit() const { return m_unit; }
    // Legal range; default the whole finite double range.
    double min() const { return m_min; }
    double max() const { return m_max; }
    // binary = round(value * factor + offset); defaults 1.0 and 0.0.
    double transformFactor() const { return m_transformFactor; }
    double transformOffset() const { return m_transformOffset; }
    const QStringList &valueList() const { return m_valueList; }
    const QMap<QString, int> &alternativeValues() const { return m_alternativeValues; }
    bool hasValueList() const { return !m_valueList.isEmpty(); }
    QVariant defaultValue() const { return m_defaultValue; }
    // cleanData() of the default value (kept from when the default or the
    // value list was set), invalid without a default. Throws IllegalItemData
    // for a default that cleanData() refuses.
    QVariant cleanedDefaultValue() const;
    const QList<ChildRule> &childRules() const { return m_childRules; }
    // True when no two rules name the same child description or two child
    // descriptions of the same tag: a child then falls under one rule only.
    bool hasDistinctChildRules() const { return m_distinctChildRules; }
    const QList<const TreeItemDescription *> &parents() const { return m_parents; }

    void setUnit(const QString &unit) { m_unit = unit; }
    void setMin(double min) { m_min = min; }
    void setMax(double max) { m_max = max; }
    void setDefaultValue(const QVariant &value);
    void setTransformFactor(double factor) { m_transformFactor = factor; }
    void setTransformOffset(double offset) { m_transformOffset = offset; }
    // alternatives: older spellings mapped to a position in valueList.
    void setValueList(const QStringList &valueList, const QMap<QString, int> &alternatives = {});

    // Appends the rule and records this description among the child's parents.
    void addChild(TreeItemDescription *child, int minElements, int maxElements);
    bool allowsChild(const QString &childTag) const;
    const TreeItemDescription *childDescription(const QString &childTag) const;
    ChildRule childRule(const QString &childTag) const;
    ChildRule childRule(const TreeItemDescription *child) const;

    // The value in its stored form: old value-list spellings are patched to
    // their entry, control characters in texts become "?". Throws
    // IllegalItemData for a value neither in the value list nor among the
    // alternatives. Type and range are not enforced.
    QVariant cleanData(const QVariant &value) const;

    // Type convertibility, value-list membership (case-sensitive) and range.
    bool isLegalValue(const QVariant &value) const;

    // The integer of the binary preset image: the list position (letter case
    // ignored; the list size when absent), 0/1 for bool, else
    // round(x * factor + offset) with halves going up. Results outside the
    // signed 32-bit range saturate to its limits; NaN gives 0.
    qint32 binaryValueFromVariant(const QVariant &value) const;

    // The value an image integer represents. A position outside the value
    // list gives an invalid QVariant (with a critical message): callers must
    // not store that value.
    QVariant variantFromBinaryValue(qint32 binary) const;

private:
    Q_DISABLE_COPY(TreeItemDescription)

    void keepCleanedDefault();

    QList<ChildRule> m_childRules;
    QList<const TreeItemDescription *> m_parents;
    int m_type;
    QString m_name;
    QString m_xmlTag;
    QString m_unit;
    QStringList m_valueList;
    QMap<QString, int> m_alternativeValues;
    QVariant m_defaultValue;
    QVariant m_cleanedDefault;
    bool m_defaultRefused = false;
    bool m_distinctChildRules = true;
    double m_min;
    double m_max;
    double m_transformFactor = 1.0;
    double m_transformOffset = 0.0;
};

// Rounds to the nearest integer with halves going up (2.5 -> 3, -2.5 -> -2)
// and saturates to the signed 32-bit range; NaN gives 0.
qint32 roundHalfUpSaturated(double x);
