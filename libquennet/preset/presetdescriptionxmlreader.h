#pragma once

#include <QString>
#include <QVariant>
#include <QXmlStreamReader>

class QIODevice;
class PresetDescription;
class TreeItemDescription;

// Reads a device-description XML document into a PresetDescription in one
// streaming pass; afterwards it holds the root-item tag and the routing-matrix
// flag. Tolerant of unknown elements and attributes; structural errors in a
// "family" end the program (fatal log), as the documents are built-in data.
class PresetDescriptionXmlReader : public QXmlStreamReader
{
public:
    explicit PresetDescriptionXmlReader(PresetDescription *target);

    // Opens the file read-only and reads it; false when it cannot be opened
    // or read.
    bool readFile(const QString &path);
    // Reads one document; false on an XML error or without a "configuration"
    // element. What was read before an error stays in the target.
    bool read(QIODevice *device);

    const QString &rootItemTag() const { return m_rootItemTag; }
    // Default true; "routing-matrix" text beginning with "true" keeps it.
    bool hasRoutingMatrix() const { return m_hasRoutingMatrix; }

    // Reader positioned at the start of the named element.
    bool readTreeItemProperties();
    bool readFamily();
    void readValueList(TreeItemDescription *description);
    // The current element's text as a value of the type (a meta-type id or
    // TreeItemDescription::EnumType); invalid when it does not read.
    QVariant readData(int type);

private:
    void readConfiguration();
    void readChild(const QString &parentTag);
    QString readText();
    int typeFromName(const QString &typeName) const;

    PresetDescription *m_target;
    QString m_rootItemTag;
    bool m_hasRoutingMatrix = true;
};
