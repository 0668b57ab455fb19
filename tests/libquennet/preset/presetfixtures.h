#pragma once

#include "deviceconfigrepo.h"
#include "floatvector.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "treeitemaddress.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <stdexcept>

// Shared fixtures of the device preset and preset XML tests.

inline QString fixturePath(const char *name)
{
    return QStringLiteral(SORVANE_TEST_DATA_DIR "/") + QLatin1String(name);
}

inline TreeItemAddress addr(std::initializer_list<AddressPart> parts)
{
    return TreeItemAddress(parts);
}

// Tags and values of a whole tree in pre-order, one line per item, for
// comparing trees.
inline QStringList dumpTree(const TreeItem *item, int depth = 0)
{
    QStringList lines;
    QString value = item->value().toString();
    if (item->value().userType() == floatVectorMetaTypeId()) {
        QStringList taps;
        for (float tap : variantToFloatVector(item->value()))
            taps << QString::number(double(tap), 'g', 9);
        value = taps.join(QLatin1Char(','));
    }
    lines << QString(depth, QLatin1Char(' ')) + item->xmlTag() + QLatin1Char('=') + value;
    for (const TreeItem *child : item->allChildren())
        lines << dumpTree(child, depth + 1);
    return lines;
}

// A registry of test descriptions by preset type id; no binary images.
class TestRepo : public DeviceConfigRepo
{
public:
    TestRepo() = default;
    explicit TestRepo(PresetDescription *description) { add(42, description); }

    void add(int presetTypeId, PresetDescription *description) { m_descriptions.insert(presetTypeId, description); }

    PresetDescription *presetDescription(int presetTypeId) const override
    {
        return m_descriptions.value(presetTypeId);
    }
    std::unique_ptr<PresetBinaryFileMapperInterface> createMapper(int) const override
    {
        throw std::logic_error("no binary mapper");
    }
    AbstractPresetPreprocessor *presetPreprocessor(DeviceTypeId) const override { return nullptr; }

private:
    QHash<int, PresetDescription *> m_descriptions;
};
