/*
 * Turns a device-description XML stream into element descriptions and parent/child rules on the
 * target. Control descends by element: read finds the document element, readConfiguration passes
 * its children to section readers, and these consume their element through its end tag before
 * returning. Descriptions and rules go straight to the target, while the root tag and routing flag
 * stay in the reader for its caller to fetch. Document order matters: a family can only name tags
 * already described, so their tree-item-properties must come first.
 */
#include "presetdescriptionxmlreader.h"

#include "floatvector.h"
#include "presetdescription.h"
#include "treeitemdescription.h"

#include <QDebug>
#include <QFile>

PresetDescriptionXmlReader::PresetDescriptionXmlReader(PresetDescription *target)
    : m_target(target)
{
    // Done before parsing starts, because typeFromName hands out this type's meta-type id.
    registerFloatVectorMetaType();
}

bool PresetDescriptionXmlReader::readFile(const QString &path)
{
    qDebug() << "Opening" << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Could not open configXml file for reading.";
        return false;
    }
    if (!read(&file)) {
        qWarning() << "Reader could not read file.";
        return false;
    }
    return true;
}

bool PresetDescriptionXmlReader::read(QIODevice *device)
{
    setDevice(device);
    bool found = false;
    while (!atEnd()) {
        readNext();
        // Matches at whatever depth the element stands. The loop stops after the first match, so
        // content behind its end tag is not parsed and an error there goes unseen.
        if (isStartElement() && name() == QLatin1String("configuration")) {
            found = true;
            readConfiguration();
            break;
        }
    }
    // The nested loops end alike on an end tag and on malformed XML, because readNextStartElement
    // returns false for both. Only this check tells a finished document from a broken one.
    if (hasError()) {
        qWarning() << "Failed to read config:" << errorString();
        return false;
    }
    return found;
}

void PresetDescriptionXmlReader::readConfiguration()
{
    // Each branch must consume its element completely. An end tag left over would make
    // readNextStartElement return false and end this loop early, dropping the remaining sections.
    while (readNextStartElement()) {
        const QStringRef element = name();
        if (element == QLatin1String("tree-item-properties"))
            readTreeItemProperties();
        else if (element == QLatin1String("family"))
            readFamily();
        else if (element == QLatin1String("root-item"))
            m_rootItemTag = readText().trimmed();
        else if (element == QLatin1String("routing-matrix"))
            m_hasRoutingMatrix = readText().startsWith(QLatin1String("true"));
        else
            skipCurrentElement();
    }
}

QString PresetDescriptionXmlReader::readText()
{
    // Child elements inside a text element are ignored, not an error.
    return readElementText(QXmlStreamReader::SkipChildElements);
}

int PresetDescriptionXmlReader::typeFromName(const QString &typeName) const
{
    if (typeName == QLatin1String("void"))
        return QMetaType::Void;
    if (typeName == QLatin1String("bool"))
        return QMetaType::Bool;
    if (typeName == QLatin1String("int"))
        return QMetaType::Int;
    if (typeName == QLatin1String("double"))
        return QMetaType::Double;
    if (typeName == QLatin1String("QString"))
        return QMetaType::QString;
    if (typeName == QLatin1String("FloatVector"))
        return floatVectorMetaTypeId();
    if (typeName == QLatin1String("enum"))
        return TreeItemDescription::EnumType;
    // Names not listed above are looked up in Qt's type registry. An unknown one is logged and
    // still returned as UnknownType, so the caller goes on to create the description.
    const int type = QMetaType::type(typeName.toLatin1().constData());
    if (type == QMetaType::UnknownType)
        qCritical() << "Unknown type in Config file:" << typeName;
    return type;
}

bool PresetDescriptionXmlReader::readTreeItemProperties()
{
    QString itemName;
    QString xmlTag;
    int type = QMetaType::UnknownType;
    // Kept apart from type, since an unknown type name also yields UnknownType and must still
    // count as given.
    bool typeGiven = false;
    TreeItemDescription *d = nullptr;

    while (readNextStartElement()) {
        const QStringRef element = name();
        // First phase: name, xml-tag and type are collected in whatever order they come. Other
        // properties are dropped until all three are known, so a unit placed before the type is
        // lost.
        if (!d) {
            if (element == QLatin1String("name"))
                itemName = readText().trimmed();
            else if (element == QLatin1String("xml-tag"))
                xmlTag = readText().trimmed();
            else if (element == QLatin1String("type")) {
                type = typeFromName(readText().trimmed());
                typeGiven = true;
            } else {
                // Properties before the description exists have nothing to fill.
                skipCurrentElement();
                continue;
            }
            // For a tag described earlier this returns the existing description, so the properties
            // that follow are set on that one, and a default value is read by its stored type
            // instead of the type given here.
            if (!itemName.isEmpty() && !xmlTag.isEmpty() && typeGiven)
                d = m_target->addItemDescription(itemName, xmlTag, type);
            continue;
        }
        if (element == QLatin1String("unit"))
            d->setUnit(readText().trimmed());
        else if (element == QLatin1String("min"))
            d->setMin(readText().trimmed().toDouble());
        else if (element == QLatin1String("max"))
            d->setMax(readText().trimmed().toDouble());
        else if (element == QLatin1String("default-value"))
            d->setDefaultValue(readData(d->type()));
        else if (element == QLatin1String("value-list"))
            readValueList(d);
        else if (element == QLatin1String("transform-factor"))
            d->setTransformFactor(readText().trimmed().toDouble());
        else if (element == QLatin1String("transform-offset"))
            d->setTransformOffset(readText().trimmed().toInt());
        else
            skipCurrentElement();
    }
    return true;
}

QVariant PresetDescriptionXmlReader::readData(int type)
{
    // Copied because name() only refers to the reader's own data, which reading the text moves on.
    const QString elementName = name().toString();
    const QString text = readText();
    bool ok = false;
    switch (type) {
    case QMetaType::Bool:
        return QVariant(text.startsWith(QLatin1String("true")));
    // Surrounding blanks are accepted, but the whole text must be a number: " 12 " gives 12, while
    // "1.5" gives an invalid QVariant.
    case QMetaType::Int: {
        const int value = text.trimmed().toInt(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    case QMetaType::Double: {
        const double value = text.trimmed().toDouble(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    case QMetaType::QString:
    case TreeItemDescription::EnumType:
        return QVariant(text.trimmed());
    // Void and FloatVector end up here too. The text has been consumed by then, so the caller's
    // loop continues at the next element.
    default:
        qCritical() << "readData called for unsupported type" << type << ":" << elementName << text;
        return QVariant();
    }
}

void PresetDescriptionXmlReader::readValueList(TreeItemDescription *description)
{
    // An alternative maps to the index of the value last read before it. With values A and B
    // followed by alt-value C, the list has size 2 and C maps to 1. A repeated alternative text
    // keeps the later index.
    QStringList values;
    QMap<QString, int> alternatives;
    while (readNextStartElement()) {
        const QString element = name().toString();
        // A prefix match, so tags such as "value1" count as values; "alt-value" does not begin
        // with it and reaches the next branch.
        if (element.startsWith(QLatin1String("value"))) {
            values.append(readText().trimmed());
        } else if (element == QLatin1String("alt-value")) {
            const QString text = readText().trimmed();
            if (values.isEmpty())
                qCritical() << "alt-value" << text << "before any value in the list of"
                            << description->xmlTag() << "Ignoring.";
            else
                alternatives.insert(text, values.size() - 1);
        } else {
            // The readText call in the message also consumes the unknown element, so no skip is
            // needed.
            qCritical() << "Unknown element in value list:" << element << readText() << "Ignoring.";
        }
    }
    if (!values.isEmpty())
        description->setValueList(values, alternatives);
}

bool PresetDescriptionXmlReader::readFamily()
{
    QString parentTag;
    while (readNextStartElement()) {
        const QStringRef element = name();
        if (element == QLatin1String("parent")) {
            parentTag = readText().trimmed();
        } else if (element == QLatin1String("child")) {
            // A further parent element in the same family replaces this tag for the children after
            // it.
            if (parentTag.isEmpty())
                qFatal("Error in config file: <child> in <family> defined before <parent>.");
            readChild(parentTag);
        } else if (element == QLatin1String("helper")) {
            skipCurrentElement();
        } else {
            qWarning() << "Unknown element tag in family:" << element;
            skipCurrentElement();
        }
    }
    return true;
}

void PresetDescriptionXmlReader::readChild(const QString &parentTag)
{
    QString childTag;
    // A child without element counts gets a rule of exactly one.
    int minElements = 1;
    int maxElements = 1;
    while (readNextStartElement()) {
        const QStringRef element = name();
        if (element == QLatin1String("xml-tag"))
            childTag = readText().trimmed();
        else if (element == QLatin1String("min-elements"))
            minElements = readText().trimmed().toInt();
        else if (element == QLatin1String("max-elements"))
            maxElements = readText().trimmed().toInt();
        else
            skipCurrentElement();
    }
    if (childTag.isEmpty())
        qFatal("Error in config file: <child> of %s has no <xml-tag>.", qPrintable(parentTag));
    if (!m_target->addChildRule(parentTag, childTag, minElements, maxElements))
        qFatal("Error in config file: Can't add <child> %s to <parent> %s.", qPrintable(childTag),
               qPrintable(parentTag));
}
