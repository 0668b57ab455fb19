/*
 * Builds the expected documents for the writer tests in memory. The two static functions each
 * create a writer on a buffer, whose constructor already emits the XML declaration, then open a
 * root element, set m_depth to 1 and let writeSubtree() recurse through the items. A whole preset
 * also gets its routing connections after the tree. Indentation comes from two places, Qt's
 * auto-formatting for tags and m_depth for value texts, and both must use four spaces a level.
 */
#pragma once

// The preset XML writer as it was built on QXmlStreamWriter, kept only as the
// reference the direct writer must match byte for byte (test and benchmark).

#include "devicepreset.h"
#include "floatvector.h"
#include "presetdescription.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QBuffer>
#include <QXmlStreamWriter>

#include <charconv>

class ReferencePresetXmlWriter : public QXmlStreamWriter
{
public:
    // The root item gets no element of its own: its children go straight under configuration,
    // which carries the type id as an attribute.
    static QByteArray document(const DevicePreset &preset)
    {
        QByteArray document;
        QBuffer buffer(&document);
        // Has to be open before the writer is made, because the constructor writes at once.
        buffer.open(QIODevice::WriteOnly);
        ReferencePresetXmlWriter writer(preset, &buffer);
        writer.writeStartElement(QStringLiteral("configuration"));
        writer.writeAttribute(QStringLiteral("preset-type-id"), QString::number(preset.presetTypeId()));
        writer.m_depth = 1;
        for (const TreeItem *child : preset.rootItem()->allChildren())
            writer.writeSubtree(child);
        if (preset.description()->hasRoutingMatrix())
            writer.writeRoutingConnections();
        writer.writeEndElement();
        writer.writeEndDocument();
        return document;
    }

    // Unlike document(), this writes neither a type id nor routing connections, just the item and
    // its descendants under a subtree element.
    static QByteArray subtreeDocument(const DevicePreset &preset, const TreeItem *item)
    {
        QByteArray document;
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        ReferencePresetXmlWriter writer(preset, &buffer);
        writer.writeStartElement(QStringLiteral("subtree"));
        writer.m_depth = 1;
        writer.writeSubtree(item);
        writer.writeEndElement();
        writer.writeEndDocument();
        return document;
    }

private:
    // Device and formatting are set before the document starts, so that they apply from the first
    // byte on.
    ReferencePresetXmlWriter(const DevicePreset &preset, QIODevice *device)
        : m_preset(preset)
    {
        setDevice(device);
        setAutoFormatting(true);
        setAutoFormattingIndent(4);
        writeStartDocument();
    }

    // Gives the text of an item without padding. An empty result tells writeSubtree() to leave the
    // text lines out.
    static QString valueText(const TreeItem *item)
    {
        const QVariant value = item->value();
        const int type = item->description()->type();
        if (type == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // The float vector's type id is obtained at run time, so it is compared here and not in a
        // switch over constants.
        if (type == floatVectorMetaTypeId()) {
            QByteArray text;
            char buffer[40];
            for (float tap : variantToFloatVector(value)) {
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(tap),
                                                  std::chars_format::scientific, 9);
                text.append(buffer, int(result.ptr - buffer));
                text.append(' ');
            }
            return QString::fromLatin1(text);
        }
        return value.toString();
    }

    void writeSubtree(const TreeItem *item)
    {
        writeStartElement(item->xmlTag());
        const QString text = valueText(item);
        if (!text.isEmpty()) {
            // Line breaks and indentation are part of the character data. At depth 1 the value
            // stands on its own line after eight spaces, and four more spaces on the next line put
            // the following end tag level with its start tag.
            writeCharacters(QLatin1Char('\n') + QString((m_depth + 1) * 4, QLatin1Char(' ')) + text
                            + QLatin1Char('\n') + QString(m_depth * 4, QLatin1Char(' ')));
        }
        for (const TreeItem *child : item->allChildren()) {
            // Raised for the child and lowered again after it, so siblings start from the same
            // depth.
            ++m_depth;
            writeSubtree(child);
            m_depth = qMax(0, m_depth - 1);
        }
        writeEndElement();
    }

    // Writes one element per input and output pair, inputs in the outer loop, with numbers counted
    // from 1. Gain and delay keep six significant digits, so 1234567 becomes 1.23457e+06. The
    // caller checks first that the preset has a matrix.
    void writeRoutingConnections()
    {
        const RoutingMatrix *matrix = m_preset.routingMatrix();
        for (int i = 0; i < matrix->inputCount(); ++i) {
            for (int j = 0; j < matrix->outputCount(); ++j) {
                const RoutingItem entry = matrix->entry(i, j);
                writeStartElement(QStringLiteral("routing-connection"));
                writeTextElement(QStringLiteral("routing-input"), QString::number(i + 1));
                writeTextElement(QStringLiteral("routing-output"), QString::number(j + 1));
                writeTextElement(QStringLiteral("routing-gain"), QString::number(entry.gain(), 'g', 6));
                writeTextElement(QStringLiteral("routing-delay"), QString::number(entry.delay(), 'g', 6));
                writeTextElement(QStringLiteral("routing-active"), entry.isActive() ? QStringLiteral("1") : QStringLiteral("0"));
                writeTextElement(QStringLiteral("routing-exclude"), entry.isExcluded() ? QStringLiteral("1") : QStringLiteral("0"));
                writeEndElement();
            }
        }
    }

    // Held by reference, so the preset must outlive the writer. Both static functions finish with
    // the writer before they return.
    const DevicePreset &m_preset;
    // Nesting level of the element being written, with the document's root element at 0.
    int m_depth = 0;
};
