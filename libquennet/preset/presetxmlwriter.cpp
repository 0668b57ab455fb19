#include "presetxmlwriter.h"

#include "devicepreset.h"
#include "floatvector.h"
#include "presetdescription.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QBuffer>
#include <QSaveFile>

#include <charconv>

namespace {

constexpr int indentWidth = 4;

// The general number format with 6 significant digits (printf's %g).
QString routingNumber(double value)
{
    return QString::number(value, 'g', 6);
}

QString firText(const FloatVector &taps)
{
    QByteArray text;
    text.reserve(taps.size() * 17);
    char buffer[40];
    for (float tap : taps) {
        // to_chars is printf's %.9e without the locale's decimal point.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(tap),
                                          std::chars_format::scientific, 9);
        text.append(buffer, int(result.ptr - buffer));
        text.append(' ');
    }
    return QString::fromLatin1(text);
}

} // namespace

PresetXmlWriter::PresetXmlWriter(const DevicePreset &preset)
    : m_preset(preset)
{
}

QString PresetXmlWriter::valueText(const TreeItem *item)
{
    const QVariant value = item->value();
    const int type = item->description()->type();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (type == floatVectorMetaTypeId())
        return firText(variantToFloatVector(value));
    return value.toString();
}

void PresetXmlWriter::writeSubtree(const TreeItem *item)
{
    writeStartElement(item->xmlTag());
    const QString text = valueText(item);
    if (!text.isEmpty()) {
        writeCharacters(QLatin1Char('\n') + QString((m_depth + 1) * indentWidth, QLatin1Char(' '))
                        + text + QLatin1Char('\n')
                        + QString(m_depth * indentWidth, QLatin1Char(' ')));
    }
    for (const TreeItem *child : item->allChildren()) {
        ++m_depth;
        writeSubtree(child);
        m_depth = qMax(0, m_depth - 1);
    }
    writeEndElement();
}

void PresetXmlWriter::writeRoutingConnections()
{
    const RoutingMatrix *matrix = m_preset.routingMatrix();
    for (int i = 0; i < matrix->inputCount(); ++i) {
        for (int j = 0; j < matrix->outputCount(); ++j) {
            const RoutingItem entry = matrix->entry(i, j);
            writeStartElement(QStringLiteral("routing-connection"));
            writeTextElement(QStringLiteral("routing-input"), QString::number(i + 1));
            writeTextElement(QStringLiteral("routing-output"), QString::number(j + 1));
            writeTextElement(QStringLiteral("routing-gain"), routingNumber(entry.gain()));
            writeTextElement(QStringLiteral("routing-delay"), routingNumber(entry.delay()));
            writeTextElement(QStringLiteral("routing-active"), entry.isActive() ? QStringLiteral("1") : QStringLiteral("0"));
            writeTextElement(QStringLiteral("routing-exclude"), entry.isExcluded() ? QStringLiteral("1") : QStringLiteral("0"));
            writeEndElement();
        }
    }
}

void PresetXmlWriter::writeDocument(QIODevice *device)
{
    setDevice(device);
    setAutoFormatting(true);
    setAutoFormattingIndent(indentWidth);
    writeStartDocument();
    m_depth = 0;
    writeStartElement(QStringLiteral("configuration"));
    writeAttribute(QStringLiteral("preset-type-id"), QString::number(m_preset.presetTypeId()));
    m_depth = 1;
    for (const TreeItem *child : m_preset.rootItem()->allChildren())
        writeSubtree(child);
    if (m_preset.description()->hasRoutingMatrix())
        writeRoutingConnections();
    writeEndElement();
    writeEndDocument();
}

void PresetXmlWriter::writeSubtreeDocument(QIODevice *device, const TreeItem *item)
{
    setDevice(device);
    setAutoFormatting(true);
    setAutoFormattingIndent(indentWidth);
    writeStartDocument();
    writeStartElement(QStringLiteral("subtree"));
    m_depth = 1;
    writeSubtree(item);
    writeEndElement();
    writeEndDocument();
}

QByteArray PresetXmlWriter::writeToArray(const DevicePreset &preset)
{
    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    PresetXmlWriter writer(preset);
    writer.writeDocument(&buffer);
    return document;
}

bool PresetXmlWriter::writeFile(const QString &path, const TreeItem *item)
{
    QByteArray document;
    {
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        if (item)
            writeSubtreeDocument(&buffer, item);
        else
            writeDocument(&buffer);
        setDevice(nullptr);
    }

    // QSaveFile writes beside the target and renames on commit, so a failure
    // part way leaves the previous file intact. Unbuffered, because a
    // buffered QFileDevice takes a short write (disk full, file size limit)
    // for success and would commit a truncated document.
    QSaveFile file(path);
    auto fail = [&file, &path] {
        qDebug().noquote() << QStringLiteral("Error while creating file %1: %2").arg(path, file.errorString());
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    for (qint64 done = 0; done < document.size();) {
        const qint64 written = file.write(document.constData() + done, document.size() - done);
        if (written <= 0) {
            fail();
            file.cancelWriting();
            return false;
        }
        done += written;
    }
    if (!file.commit())
        return fail();
    return true;
}
