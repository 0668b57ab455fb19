#include "presetxmlreader.h"

#include "deviceconfigrepo.h"
#include "devicepreset.h"
#include "childrule.h"
#include "floatvector.h"
#include "presetdescription.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "zevexception.h"

#include <QIODevice>
#include <QVarLengthArray>

#include <charconv>
#include <exception>

namespace {

// A number in a preset document that does not parse.
class ParsingError : public std::exception
{
};

const QString configurationTag = QStringLiteral("configuration");
const QString subtreeTag = QStringLiteral("subtree");
const QString routingConnectionTag = QStringLiteral("routing-connection");
// The one element under the document element that a preset takes as its tree.
const QString deviceTag = QStringLiteral("device");

int parseInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw ParsingError();
    return value;
}

double parseDouble(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw ParsingError();
    return value;
}

// White space as QString::simplified() sees it, for Latin-1 text.
bool isBlank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
}

// The taps as QString::simplified(), split and toFloat() read them; slow,
// only for texts the fast reading below refuses.
FloatVector parseFloatVectorSlowly(const QString &text)
{
    FloatVector taps;
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    taps.reserve(parts.size());
    for (const QString &part : parts) {
        bool ok = false;
        taps.append(part.toFloat(&ok));
        if (!ok)
            throw ParsingError();
    }
    return taps;
}

// FIR taps: blank-separated 32-bit floats, read from Latin-1 with
// std::from_chars, which takes a tenth of the time of QString::toFloat.
FloatVector parseFloatVector(const QString &text)
{
    const QByteArray latin1 = text.toLatin1();
    const char *p = latin1.constData();
    const char *end = p + latin1.size();
    FloatVector taps;
    taps.reserve(latin1.size() / 16);
    while (p < end) {
        while (p < end && isBlank(static_cast<unsigned char>(*p)))
            ++p;
        if (p == end)
            break;
        const char *start = p;
        while (p < end && !isBlank(static_cast<unsigned char>(*p)))
            ++p;
        // from_chars takes no plus sign; toFloat does.
        if (*start == '+' && p - start > 1 && start[1] != '-')
            ++start;
        float value = 0.0f;
        const auto result = std::from_chars(start, p, value);
        if (result.ec != std::errc() || result.ptr != p)
            return parseFloatVectorSlowly(text); // throws when it does not parse either
        taps.append(value);
    }
    return taps;
}

} // namespace

DevicePreset *PresetXmlReader::loadPreset(QIODevice *device, const DeviceConfigRepo *repository,
                                          QObject *parent)
{
    PresetXmlReader reader(device);
    const PresetDescription *description =
        repository ? repository->presetDescription(reader.presetTypeId()) : nullptr;
    if (!description)
        return nullptr;
    auto preset = std::make_unique<DevicePreset>(description, parent);
    if (!reader.readPreset(preset.get()))
        return nullptr;
    return preset.release();
}

PresetXmlReader::PresetXmlReader(QIODevice *device)
{
    const bool readable = device
        && ((device->isOpen() && device->isReadable()) || device->open(QIODevice::ReadOnly));
    if (!readable) {
        qWarning() << "Failed to open inputStream for reading";
        return;
    }
    m_presetTypeId = NoDocumentElement;
    if (!device->isSequential())
        device->seek(0);
    setDevice(device);
    while (!atEnd()) {
        if (readNext() != StartElement)
            continue;
        if (name() == configurationTag || name() == subtreeTag) {
            bool ok = false;
            const int typeId = attributes().value(QLatin1String("preset-type-id")).toInt(&ok);
            m_presetTypeId = ok ? typeId : NoPresetTypeId;
            break;
        }
    }
}

bool PresetXmlReader::readPreset(DevicePreset *preset)
{
    std::unique_ptr<TreeItem> tree = readTree(preset->description());
    if (!tree)
        return false;
    RoutingMatrix *matrix = preset->routingMatrix();
    matrix->setDimensions(tree->childCount(QStringLiteral("input")), tree->childCount(QStringLiteral("output")));
    preset->setPresetTypeId(m_presetTypeId);
    preset->setDeviceItem(tree.release());
    // Numbers in the document count from 1; anything below 1 (down to the
    // int minimum, where subtracting would overflow) lies outside the matrix.
    const auto fromOne = [](int number) { return number > 0 ? number - 1 : -1; };
    for (const RoutingConnection &connection : qAsConst(m_pendingConnections)) {
        if (!matrix->setEntry(fromOne(connection.input), fromOne(connection.output), connection.gain,
                              connection.delay, connection.active, connection.exclude))
            qCritical() << "Failed to write data to RoutingModel.";
    }
    m_pendingConnections.clear();
    qDebug() << "Finished reading Preset" << preset->name();
    return true;
}

std::unique_ptr<TreeItem> PresetXmlReader::readTree(const PresetDescription *description)
{
    std::unique_ptr<TreeItem> result;
    try {
        result = read(description);
    } catch (const TreeItemError &error) {
        qWarning() << "Failed to readSubTree (TreeItemError):" << error.what();
        return nullptr;
    } catch (const ParsingError &) {
        // Only routing connections let a number error through; a connection
        // that cannot be read makes the whole document unreadable.
        qWarning() << "Failed to readSubTree: a number in" << routingConnectionTag
                   << "does not parse, at line" << lineNumber();
        return nullptr;
    }
    if (hasError()) {
        qWarning() << "Failed to readSubTree:" << errorString();
        return nullptr;
    }
    return result;
}

std::unique_ptr<TreeItem> PresetXmlReader::read(const PresetDescription *description)
{
    if (m_presetTypeId < NoPresetTypeId)
        return nullptr;
    std::unique_ptr<TreeItem> result;
    while (readNextStartElement()) {
        if (name() == routingConnectionTag) {
            readRoutingConnection();
            continue;
        }
        const TreeItemDescription *itemDescription = description->itemDescription(name().toString());
        if (!itemDescription)
            return nullptr;
        // Any other element would be hung under the root beside the device
        // the preset adds, and the saved file would not load again.
        if (name() != deviceTag) {
            qWarning() << "The preset file holds" << name() << "where the device belongs. Cannot parse.";
            return nullptr;
        }
        if (result) {
            qWarning() << "There seems to be more than one device defined in the file. Cannot parse.";
            return nullptr;
        }
        result = std::make_unique<TreeItem>(itemDescription, false, nullptr);
        readSubTree(result.get(), description);
    }
    return result;
}

void PresetXmlReader::readSubTree(TreeItem *item, const PresetDescription *description)
{
    // Occurrences of each child description read so far, in first-seen order.
    QVarLengthArray<QPair<const TreeItemDescription *, int>, 32> occurrences;
    while (readNextStartElement()) {
        // Nearly every element is an allowed child of its parent; looking
        // there first spares a string allocation and a map search per element.
        const QStringRef tag = name();
        const TreeItemDescription *childDescription = nullptr;
        for (const ChildRule &rule : item->description()->childRules()) {
            if (rule.child->xmlTag() == tag) {
                childDescription = rule.child;
                break;
            }
        }
        if (!childDescription)
            childDescription = description->itemDescription(tag.toString());
        if (!childDescription) {
            skipCurrentElement();
            continue;
        }
        int k = 1;
        bool seen = false;
        for (auto &occurrence : occurrences) {
            if (occurrence.first == childDescription) {
                k = ++occurrence.second;
                seen = true;
                break;
            }
        }
        if (!seen)
            occurrences.append({childDescription, 1});

        TreeItem *child = nullptr;
        int have = 0;
        for (TreeItem *existing : item->allChildren()) {
            if (existing->description() == childDescription && ++have == k) {
                child = existing;
                break;
            }
        }
        if (!child)
            child = item->createChild(childDescription);

        if (childDescription->childRules().isEmpty()) {
            const QVariant value = readData(childDescription);
            if (value.isValid())
                child->setValue(value);
        } else {
            readSubTree(child, description);
        }
    }
}

bool PresetXmlReader::readRoutingConnection()
{
    RoutingConnection connection;
    bool hadChild = false;
    while (readNextStartElement()) {
        hadChild = true;
        const QStringRef tag = name();
        if (tag == QLatin1String("routing-input")) {
            connection.input = parseInt(readElementText(SkipChildElements));
        } else if (tag == QLatin1String("routing-output")) {
            connection.output = parseInt(readElementText(SkipChildElements));
        } else if (tag == QLatin1String("routing-gain")) {
            connection.gain = parseDouble(readElementText(SkipChildElements));
        } else if (tag == QLatin1String("routing-delay")) {
            connection.delay = parseDouble(readElementText(SkipChildElements));
        } else if (tag == QLatin1String("routing-active")) {
            connection.active = parseInt(readElementText(SkipChildElements)) != 0;
        } else if (tag == QLatin1String("routing-exclude")) {
            connection.exclude = parseInt(readElementText(SkipChildElements)) != 0;
        } else {
            qWarning() << "Skipping unknown element in routing matrix" << tag;
            skipCurrentElement();
        }
    }
    if (!hadChild || (connection.input < 0 && connection.output < 0))
        return false;
    m_pendingConnections.append(connection);
    return true;
}

QVariant PresetXmlReader::readData(const TreeItemDescription *description)
{
    const QString text = readElementText(SkipChildElements);
    // A broken document fails as a whole; its partial text says nothing.
    if (hasError())
        return QVariant();
    const int type = description->type();
    try {
        switch (type) {
        case QMetaType::Bool:
            return text.contains(QLatin1String("true"));
        case QMetaType::Int:
            return parseInt(text);
        case QMetaType::Double:
            return parseDouble(text);
        case QMetaType::QString:
        case TreeItemDescription::EnumType:
            return text.trimmed();
        case QMetaType::Void:
            qDebug() << "Ignoring empty void element.";
            return QVariant();
        default:
            if (type == floatVectorMetaTypeId())
                return floatVectorToVariant(parseFloatVector(text));
            qWarning() << "Unknown data type: " << type;
            return QVariant();
        }
    } catch (const ParsingError &) {
        qWarning() << "Error while parsing item:" << description->xmlTag() << text;
        return QVariant();
    }
}
