#pragma once

#include <QByteArray>
#include <QString>

class DevicePreset;
class TreeItem;

// Writes a preset as an XML document: the declaration, "configuration" with
// the attribute "preset-type-id", one element per tree item named by its
// xml-tag (indented by 4 blanks per level, every non-empty value text on a
// line of its own), and, for descriptions with a routing matrix, one
// "routing-connection" per matrix cell.
//
// The bytes are those QXmlStreamWriter wrote with auto-formatting and an
// indent of 4 (UTF-8, "&<>\"" escaped in texts, control characters other than
// tab, line feed and carriage return dropped, empty elements closed as
// "<tag/>"), so stored projects and their checksums do not change. The
// document is built straight into one UTF-8 buffer: a project save or a
// repairing open writes hundreds of presets, and the stream writer's
// per-call encoding and device writes were most of that time.
class PresetXmlWriter
{
public:
    explicit PresetXmlWriter(const DevicePreset &preset);

    // Writes the preset's document, or with `item` a "subtree" document that
    // holds only that item. The document is built in memory and committed
    // atomically: a failed write leaves an existing file unchanged.
    bool writeFile(const QString &path, const TreeItem *item = nullptr);
    static QByteArray writeToArray(const DevicePreset &preset);
    QByteArray document() const;
    QByteArray subtreeDocument(const TreeItem *item) const;

    // The value text of an item: "true"/"false", FIR taps in exponent form
    // with 9 digits after the point each followed by a blank, otherwise the
    // value's standard text (doubles in the shortest form that reads back).
    static QString valueText(const TreeItem *item);

private:
    const DevicePreset &m_preset;
};
