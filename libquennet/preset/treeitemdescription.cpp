/*
 * Describes one kind of preset element and converts its values between the input, stored and
 * binary image forms. cleanData() brings a value into stored form, and isLegalValue() separately
 * checks type, list and range and logs why it refuses. The two binary functions use the value list
 * if there is one, otherwise the factor and offset. Setting the default or the value list
 * refreshes a cleaned copy of the default, which cleanedDefaultValue() hands out.
 */
#include "treeitemdescription.h"

#include "floatvector.h"
#include "zevexception.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

TreeItemDescription::TreeItemDescription(const QString &name, const QString &xmlTag, int type)
    : m_type(type),
      m_name(name),
      m_xmlTag(xmlTag),
      m_min(std::numeric_limits<double>::lowest()),
      m_max(std::numeric_limits<double>::max())
{
    const int floatVectorId = registerFloatVectorMetaType();
    // Other types start without a default, and their cleaned default is then invalid too.
    if (type == floatVectorId)
        m_defaultValue = QVariant::fromValue(FloatVector());
    keepCleanedDefault();
}

void TreeItemDescription::setDefaultValue(const QVariant &value)
{
    m_defaultValue = value;
    keepCleanedDefault();
}

void TreeItemDescription::setValueList(const QStringList &valueList,
                                       const QMap<QString, int> &alternatives)
{
    m_valueList = valueList;
    m_alternativeValues = alternatives;
    // The default was cleaned against the old list, so it is cleaned again; default and list can
    // thus be set in either order.
    keepCleanedDefault();
}

void TreeItemDescription::keepCleanedDefault()
{
    // Every tree item starts with this value; cleaning it once per item
    // (a text conversion and a list search for enumerations) would cost
    // every preset built.
    m_cleanedDefault = QVariant();
    m_defaultRefused = false;
    if (!m_defaultValue.isValid())
        return;
    try {
        m_cleanedDefault = cleanData(m_defaultValue);
    } catch (const IllegalItemData &) {
        // Noted rather than thrown, so the default and the list may disagree while the description
        // is being set up.
        m_defaultRefused = true;
    }
}

QVariant TreeItemDescription::cleanedDefaultValue() const
{
    // The flag stands only if cleanData() threw for this same default and list, so the call throws
    // again, with the refused value and the tag.
    if (m_defaultRefused)
        return cleanData(m_defaultValue);
    return m_cleanedDefault;
}

void TreeItemDescription::addChild(TreeItemDescription *child, int minElements, int maxElements)
{
    // The flag is never set back to true, because rules are only ever added.
    for (const ChildRule &rule : qAsConst(m_childRules)) {
        if (rule.child == child || rule.child->xmlTag() == child->xmlTag())
            m_distinctChildRules = false;
    }
    m_childRules.append(ChildRule{child, minElements, maxElements});
    // One entry per rule: a child added twice to the same parent lists that parent twice.
    child->m_parents.append(this);
}

bool TreeItemDescription::allowsChild(const QString &childTag) const
{
    return childDescription(childTag) != nullptr;
}

const TreeItemDescription *TreeItemDescription::childDescription(const QString &childTag) const
{
    // When two rules share a tag, the one added first wins, here and in childRule() by tag. Only
    // the lookup by description pointer can reach the second.
    for (const ChildRule &rule : m_childRules) {
        if (rule.child->xmlTag() == childTag)
            return rule.child;
    }
    return nullptr;
}

ChildRule TreeItemDescription::childRule(const QString &childTag) const
{
    for (const ChildRule &rule : m_childRules) {
        if (rule.child->xmlTag() == childTag)
            return rule;
    }
    // An unknown child gives a default-constructed rule, not an exception.
    return {};
}

ChildRule TreeItemDescription::childRule(const TreeItemDescription *child) const
{
    for (const ChildRule &rule : m_childRules) {
        if (rule.child == child)
            return rule;
    }
    return {};
}

QVariant TreeItemDescription::cleanData(const QVariant &value) const
{
    if (!m_valueList.isEmpty()) {
        const QString text = value.toString();
        if (!m_valueList.contains(text)) {
            // Reached only when the exact, case-sensitive text is missing. With the list "off",
            // "on" and "enabled" mapped to 1, "enabled" is stored as "on"; mapped to 2, outside
            // the list, it would be refused.
            const auto alternative = m_alternativeValues.constFind(text);
            if (alternative != m_alternativeValues.cend() && alternative.value() >= 0
                && alternative.value() < m_valueList.size()) {
                const QString patched = m_valueList.at(alternative.value());
                qDebug() << "Patching old value" << text << "->" << patched;
                return patched;
            }
            throw IllegalItemData(value, m_xmlTag);
        }
    }
    if (m_type == QMetaType::QString) {
        QString text = value.toString();
        // Looked for before writing: writing would copy the shared text.
        const auto control = std::find_if(text.cbegin(), text.cend(), [](QChar c) {
            return c.category() == QChar::Other_Control;
        });
        if (control == text.cend())
            return text;
        // Each control character is replaced one for one, so the length stays: "a", tab, "b"
        // becomes "a?b".
        for (QChar &c : text) {
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char('?');
        }
        return text;
    }
    return value;
}

bool TreeItemDescription::isLegalValue(const QVariant &value) const
{
    // A null value is the legal content of an element without a value, whatever list and range
    // say.
    if (m_type == QMetaType::Void && value.isNull())
        return true;
    // EnumType is not a meta-type id, so convertibility is tested against the text type instead.
    const int targetType = m_type == EnumType ? int(QMetaType::QString) : m_type;
    // Every item of every preset opened is checked here. Numbers held by
    // number elements and texts held by text and enumerated elements
    // convert to their element's type and to a number, so the general
    // conversion tests below would only confirm that; the range test stays.
    const int held = value.userType();
    const bool numberHeld = held == QMetaType::Double || held == QMetaType::Int || held == QMetaType::Bool;
    const bool numberTarget =
        targetType == QMetaType::Double || targetType == QMetaType::Int || targetType == QMetaType::Bool;
    // An int in a Double element takes this short way; the text "5" in an Int element goes through
    // the general tests below.
    if ((numberHeld && numberTarget) || (held == QMetaType::QString && targetType == QMetaType::QString)) {
        if (!m_valueList.isEmpty() && !m_valueList.contains(value.toString())) {
            qDebug() << "Missing value:" << m_xmlTag;
            return false;
        }
        // Numbers held as they are read; texts through the general conversion.
        double x = 0.0;
        // The casts read the variant's raw storage, so the case must follow the type actually
        // held, not the element's type.
        switch (held) {
        case QMetaType::Double:
            x = *static_cast<const double *>(value.constData());
            break;
        case QMetaType::Int:
            x = *static_cast<const int *>(value.constData());
            break;
        case QMetaType::Bool:
            x = *static_cast<const bool *>(value.constData()) ? 1.0 : 0.0;
            break;
        default:
            // A text that is no number reads as 0, so a text element with a minimum above 0
            // refuses it.
            x = value.toDouble();
            break;
        }
        // Both limits are themselves legal values.
        if (x < m_min || x > m_max) {
            qDebug() << "Out of range:" << m_xmlTag;
            return false;
        }
        return true;
    }
    if (!value.canConvert(targetType)) {
        qDebug() << "Wrong type:" << m_xmlTag << "(expected"
                 << (m_type == EnumType ? "enum" : QMetaType::typeName(m_type)) << ")";
        return false;
    }
    if (!m_valueList.isEmpty() && !m_valueList.contains(value.toString())) {
        qDebug() << "Missing value:" << m_xmlTag;
        return false;
    }
    // Values whose type has no conversion to a number pass without a range test.
    if (value.canConvert(QMetaType::Double)) {
        const double x = value.toDouble();
        if (x < m_min || x > m_max) {
            qDebug() << "Out of range:" << m_xmlTag;
            return false;
        }
    }
    return true;
}

qint32 TreeItemDescription::binaryValueFromVariant(const QVariant &value) const
{
    if (!m_valueList.isEmpty()) {
        const QString text = value.toString();
        for (int i = 0; i < m_valueList.size(); ++i) {
            // Letter case is ignored here, unlike in isLegalValue(). With the list "off", "on",
            // the text "ON" gives 1 and "auto" gives 2, a position variantFromBinaryValue()
            // answers with an invalid value.
            if (m_valueList.at(i).compare(text, Qt::CaseInsensitive) == 0)
                return i;
        }
        return m_valueList.size();
    }
    switch (m_type) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::Double:
        // With factor 10 and offset 5, 1.25 becomes 17.5 and is stored as 18.
        return roundHalfUpSaturated(value.toDouble() * m_transformFactor + m_transformOffset);
    // Texts, float vectors and enumerated elements with an empty value list end here.
    default:
        qWarning() << "binaryValueFromVariant: Unsupported qtype:" << m_type;
        return 0;
    }
}

QVariant TreeItemDescription::variantFromBinaryValue(qint32 binary) const
{
    if (!m_valueList.isEmpty()) {
        if (binary >= 0 && binary < m_valueList.size())
            return m_valueList.at(binary);
        // The invalid result must never be stored: tree items refuse it.
        qCritical() << "binaryValue" << binary << "not in list for" << m_xmlTag;
        return QVariant();
    }
    switch (m_type) {
    case QMetaType::Bool:
        return QVariant(binary != 0);
    case QMetaType::Int:
    case QMetaType::Double:
        // The inverse without rounding: 18 with factor 10 and offset 5 gives 1.3, not the original
        // 1.25. The result is a double for Int elements too, and the factor must not be 0.
        return QVariant((double(binary) - m_transformOffset) / m_transformFactor);
    default:
        qWarning() << "variantFromBinaryValue: Unsupported qtype:" << m_type;
        return QVariant();
    }
}

qint32 roundHalfUpSaturated(double x)
{
    // Tested first, because NaN would fail every comparison below and reach the integer cast,
    // which is undefined for it.
    if (std::isnan(x))
        return 0;
    // floor(x + 0.5) would misround 0.49999999999999994; the fraction test is exact.
    const double below = std::floor(x);
    // -2.5 has floor -3 and fraction 0.5, so it goes up to -2; -2.6 has fraction 0.4 and stays at
    // -3.
    const double rounded = (x - below) >= 0.5 ? below + 1.0 : below;
    // Limits are applied before the cast, since casting a double outside the target range is
    // undefined. Infinities end at the limits as well.
    if (rounded >= 2147483647.0)
        return std::numeric_limits<qint32>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<qint32>::min();
    return qint32(rounded);
}
