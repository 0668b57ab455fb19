// Device-description documents. Structural errors inside a "family" end the
// program by design (descriptions are built-in data), so inputs with a
// family are left out; everything else must read or be refused quietly.

#include "fuzzsupport.h"

#include "presetdescription.h"
#include "presetdescriptionxmlreader.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "zevexception.h"

#include <QBuffer>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document = Fuzz::bytes(data, size);
    if (document.contains("family"))
        return 0;
    PresetDescription description;
    PresetDescriptionXmlReader reader(&description);
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    reader.read(&buffer);
    for (const TreeItemDescription *item : description.itemDescriptions()) {
        FUZZ_CHECK(description.itemDescription(item->xmlTag()) == item);
        try {
            const TreeItem tree(item, true, nullptr);
            FUZZ_CHECK(tree.description() == item);
        } catch (const IllegalItemData &) {
            // A default the description itself refuses, as documented.
        }
    }
    (void)description.name();
    Fuzz::runDeferredDeletes();
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    // The built-in virtual-matrix description without its families: a small seed.
    QFile file(QStringLiteral(SORVANE_SOURCE_DIR "/libquennet/preset/descriptions/vmconfig.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray document = file.readAll();
    int start;
    while ((start = document.indexOf("<family>")) >= 0) {
        const int end = document.indexOf("</family>", start);
        if (end < 0)
            break;
        document.remove(start, end + int(qstrlen("</family>")) - start);
    }
    return {{QStringLiteral("vmconfig-items.xml"), document}};
}
