#include "binaryconverter.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicemodels.h"
#include "presetdescription.h"
#include "presetxmlreader.h"
#include "presetxmlwriter.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include "../libquennet/preset/maximalpreset.h"

#include <QBuffer>
#include <QtTest>

#include <memory>

// Presets are built on shortcuts (no search per child, defaults cleaned once
// per description). Here every preset type's presets are held against the
// plain statement of what they must be, and against presets assembled item
// by item through the public tree operations.
class TestPresetBuilding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void defaultTreeFollowsTheRules_data();
    void defaultTreeFollowsTheRules();
    void loadedAndClonedAsIntoADefaultPreset_data();
    void loadedAndClonedAsIntoADefaultPreset();

private:
    void addPresetTypeRows();

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

namespace {

QString typedValue(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(none)");
    return QString::fromLatin1(value.typeName()) + QLatin1Char(':') + value.toString();
}

// The first place where the tree differs from the description's default
// tree: each rule's min-elements children in the order of the rules, each
// item's value the description's cleaned default (none without one).
QString defaultTreeDifference(const TreeItem *item, const QString &path)
{
    const TreeItemDescription *d = item->description();
    const QVariant expected = d->defaultValue().isValid() ? d->cleanData(d->defaultValue()) : QVariant();
    if (typedValue(item->value()) != typedValue(expected) || item->value() != expected)
        return QStringLiteral("%1: value %2, expected %3").arg(path, typedValue(item->value()), typedValue(expected));
    int k = 0;
    for (const ChildRule &rule : d->childRules()) {
        for (int n = 0; n < rule.minElements; ++n, ++k) {
            const QString childPath = QStringLiteral("%1/%2[%3]").arg(path, rule.child->xmlTag()).arg(n);
            if (k >= item->allChildren().size())
                return childPath + QStringLiteral(": missing");
            const TreeItem *child = item->allChildren().at(k);
            if (child->description() != rule.child || child->parentItem() != item)
                return childPath + QStringLiteral(": holds ") + child->xmlTag();
            const QString difference = defaultTreeDifference(child, childPath);
            if (!difference.isEmpty())
                return difference;
        }
    }
    if (k != item->allChildren().size())
        return QStringLiteral("%1: %2 children, expected %3").arg(path).arg(item->allChildren().size()).arg(k);
    return QString();
}

// The default subtree put together one item at a time.
std::unique_ptr<TreeItem> assembledDefault(const TreeItemDescription *d)
{
    auto item = std::make_unique<TreeItem>(d, false);
    for (const ChildRule &rule : d->childRules()) {
        for (int n = 0; n < rule.minElements; ++n)
            item->attachChild(assembledDefault(rule.child).release());
    }
    return item;
}

// Items, their values with their types, and the routing grid.
QStringList dumpPreset(const DevicePreset &preset)
{
    QStringList lines;
    std::function<void(const TreeItem *, int)> walk = [&](const TreeItem *item, int depth) {
        lines << QString(depth, QLatin1Char(' ')) + item->xmlTag() + QLatin1Char('=') + typedValue(item->value());
        for (const TreeItem *child : item->allChildren())
            walk(child, depth + 1);
    };
    walk(preset.rootItem(), 0);
    const RoutingMatrix *matrix = preset.routingMatrix();
    lines << QStringLiteral("type %1, matrix %2 x %3").arg(preset.presetTypeId()).arg(matrix->inputCount()).arg(matrix->outputCount());
    for (int i = 0; i < matrix->inputCount(); ++i) {
        for (int o = 0; o < matrix->outputCount(); ++o) {
            const RoutingItem entry = matrix->entry(i, o);
            lines << QStringLiteral("%1,%2: %3 %4 %5 %6").arg(i).arg(o).arg(entry.gain()).arg(entry.delay())
                         .arg(entry.isActive()).arg(entry.isExcluded());
        }
    }
    return lines;
}

bool hasImages(int presetTypeId)
{
    return presetTypeId != Orv::Vt3FirPresetType && presetTypeId != Orv::VirtualMatrixPresetType;
}

} // namespace

void TestPresetBuilding::initTestCase()
{
    m_registry = std::make_unique<ORVDeviceConfigRepo>(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                                       QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                                       QStringLiteral(":/vmconfig"));
}

void TestPresetBuilding::cleanupTestCase()
{
    m_registry.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPresetBuilding::addPresetTypeRows()
{
    QTest::addColumn<int>("presetTypeId");
    for (int type : {int(Orv::Vt3FirPresetType), int(Orv::WmbrPresetType), int(Orv::AmplifierPresetType),
                     int(Orv::UserPresetType), int(Orv::VirtualMatrixPresetType), int(Orv::TRowPresetType)})
        QTest::addRow("%d", type) << type;
}

void TestPresetBuilding::defaultTreeFollowsTheRules_data()
{
    addPresetTypeRows();
}

void TestPresetBuilding::defaultTreeFollowsTheRules()
{
    QFETCH(int, presetTypeId);
    const std::unique_ptr<DevicePreset> built(m_registry->createPreset(presetTypeId));
    QVERIFY(built);
    const QString difference = defaultTreeDifference(built->rootItem(), built->rootItem()->xmlTag());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // The same document and image as a preset whose device was assembled item by item.
    const PresetDescription *description = built->description();
    const std::unique_ptr<DevicePreset> assembled(m_registry->createPreset(presetTypeId));
    assembled->setDeviceItem(assembledDefault(description->itemDescription(QStringLiteral("device"))).release());
    QCOMPARE(PresetXmlWriter::writeToArray(*built), PresetXmlWriter::writeToArray(*assembled));
    if (hasImages(presetTypeId)) {
        const BinaryConverter &converter = *m_registry->binaryConverter();
        QCOMPARE(converter.toBinary(*built), converter.toBinary(*assembled));
    }
}

// Presets that a document, a stored text or a clone brings are made without
// a default device: they must equal a default preset into which the document
// is read, as presets were made before.
void TestPresetBuilding::loadedAndClonedAsIntoADefaultPreset_data()
{
    addPresetTypeRows();
}

void TestPresetBuilding::loadedAndClonedAsIntoADefaultPreset()
{
    QFETCH(int, presetTypeId);
    const PresetDescription *description = m_registry->presetDescription(presetTypeId);
    std::unique_ptr<DevicePreset> source;
    if (presetTypeId == Orv::VirtualMatrixPresetType)
        source.reset(m_registry->createPreset(presetTypeId));
    else
        source.reset(makeMaximalPreset(description, presetTypeId, 16));
    // Some entries off their defaults, the document names them.
    RoutingMatrix *matrix = source->routingMatrix();
    for (int i = 0; i < matrix->inputCount(); ++i)
        matrix->setEntry(i, (i + 1) % qMax(1, matrix->outputCount()), -1.5 * i, 0.25, true, i % 2 == 1);
    // Documents miss elements that readers then add: the name of the device.
    QByteArray document = PresetXmlWriter::writeToArray(*source);
    QByteArray shortened = document;
    shortened.replace(QByteArrayLiteral("<name>"), QByteArrayLiteral("<unknown-element>"));
    shortened.replace(QByteArrayLiteral("</name>"), QByteArrayLiteral("</unknown-element>"));
    QVERIFY(shortened != document);

    for (const QByteArray &text : {document, shortened}) {
        // As presets were read: a default preset, the document read into it.
        QByteArray copy = text;
        QBuffer oldBuffer(&copy);
        PresetXmlReader reader(&oldBuffer);
        DevicePreset old(description);
        QVERIFY(reader.readPreset(&old));
        const QStringList expected = dumpPreset(old);

        QBuffer buffer(&copy); // a buffer takes the plain reader
        const std::unique_ptr<DevicePreset> loaded(PresetXmlReader::loadPreset(&buffer, m_registry.get()));
        QVERIFY(loaded);
        QCOMPARE(dumpPreset(*loaded), expected);
        // Any other device takes the document reader.
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(text);
        file.close();
        const std::unique_ptr<DevicePreset> fromFile(PresetXmlReader::loadPreset(&file, m_registry.get()));
        QVERIFY(fromFile);
        QCOMPARE(dumpPreset(*fromFile), expected);
        const std::unique_ptr<DevicePreset> cloned(old.clone());
        QCOMPARE(dumpPreset(*cloned), expected);

        const QByteArray written = PresetXmlWriter::writeToArray(old);
        QCOMPARE(PresetXmlWriter::writeToArray(*loaded), written);
        QCOMPARE(PresetXmlWriter::writeToArray(*fromFile), written);
        QCOMPARE(PresetXmlWriter::writeToArray(*cloned), written);
        if (hasImages(presetTypeId)) {
            const BinaryConverter &converter = *m_registry->binaryConverter();
            const QByteArray image = converter.toBinary(old);
            QCOMPARE(converter.toBinary(*loaded), image);
            QCOMPARE(converter.toBinary(*cloned), image);
        }
    }
}

QTEST_GUILESS_MAIN(TestPresetBuilding)
#include "tst_presetbuilding.moc"
