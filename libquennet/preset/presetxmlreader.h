#pragma once

#include <QList>
#include <QVariant>
#include <QXmlStreamReader>

#include <memory>

class DeviceConfigRepo;
class DevicePreset;
class PresetDescription;
class QIODevice;
class TreeItem;
class TreeItemDescription;

// Reads a preset XML document (as PresetXmlWriter writes it) into a new
// DevicePreset. Reading is tolerant: elements without a description are
// skipped, missing elements keep or get their defaults, a value that does not
// parse keeps the item's value. A document that breaks the description's
// structure, holds a value the description rejects, holds anything but one
// "device" (and routing connections) under its document element, or is not
// well-formed gives no preset.
class PresetXmlReader : public QXmlStreamReader
{
public:
    // Type id states before a "preset-type-id" was read.
    static constexpr int DeviceNotOpen = -3;
    static constexpr int NoDocumentElement = -2;
    static constexpr int NoPresetTypeId = -1;

    // One "routing-connection" as read, applied after the tree.
    struct RoutingConnection
    {
        int input = -1;  // counted from 1
        int output = -1; // counted from 1
        bool active = false;
        bool exclude = false;
        double gain = 0.0;
        double delay = 0.0;
    };

    // A new preset read from `device` (opened here for reading) with the
    // description that `repository` gives for the document's preset type, or
    // none. Owned by the caller (through `parent` when one is given).
    static DevicePreset *loadPreset(QIODevice *device, const DeviceConfigRepo *repository,
                                    QObject *parent = nullptr);

    // A text value (a name, an enumeration entry) as reading a written
    // document gives it back: without the blanks around it, since the
    // written form puts every value on a line of its own. So a name that
    // ends in blanks comes back without them; compare a name with one read
    // from a document through this.
    static QString textAsRead(const QString &text);

    // Opens the device and reads up to the document element.
    explicit PresetXmlReader(QIODevice *device);

    int presetTypeId() const { return m_presetTypeId; }

    bool readPreset(DevicePreset *preset);
    // The device item of the document, or none (failures logged).
    std::unique_ptr<TreeItem> readTree(const PresetDescription *description);
    // As readTree() but lets tree errors through.
    std::unique_ptr<TreeItem> read(const PresetDescription *description);
    bool readRoutingConnection();
    // The element's value for its description, or an invalid value.
    QVariant readData(const TreeItemDescription *description);

private:
    int m_presetTypeId = DeviceNotOpen;
    QList<RoutingConnection> m_pendingConnections;
};
