#pragma once

#include <QByteArray>
#include <QXmlStreamWriter>

class DevicePreset;
class QIODevice;
class TreeItem;

// Writes a preset as an XML document: the declaration, "configuration" with
// the attribute "preset-type-id", one element per tree item named by its
// xml-tag (indented by 4 blanks per level, every non-empty value text on a
// line of its own), and, for descriptions with a routing matrix, one
// "routing-connection" per matrix cell.
class PresetXmlWriter : public QXmlStreamWriter
{
public:
    explicit PresetXmlWriter(const DevicePreset &preset);

    // Writes the preset's document, or with `item` a "subtree" document that
    // holds only that item. The document is built in memory and committed
    // atomically: a failed write leaves an existing file unchanged.
    bool writeFile(const QString &path, const TreeItem *item = nullptr);
    static QByteArray writeToArray(const DevicePreset &preset);
    void writeDocument(QIODevice *device);
    void writeSubtree(const TreeItem *item);
    void writeRoutingConnections();

    // The value text of an item: "true"/"false", FIR taps in exponent form
    // with 9 digits after the point each followed by a blank, otherwise the
    // value's standard text (doubles in the shortest form that reads back).
    static QString valueText(const TreeItem *item);

private:
    void writeSubtreeDocument(QIODevice *device, const TreeItem *item);

    const DevicePreset &m_preset;
    int m_depth = 0;
};
