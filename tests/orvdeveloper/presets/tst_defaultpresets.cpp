// The designer's default presets and the first preset of a new project: the
// output rules hold in them from the start, so that outputs on one input are
// paired by crossover locks as if the user had set them up.
#include "presetmanagerfixture.h"

#include "defaultpresets.h"
#include "orvoutputorder.h"
#include "presetxmlwriter.h"

#include <QtTest>

namespace {

// Lock k as "lower-upper", from its two output-map values.
QStringList lockPairs(const DevicePreset &preset)
{
    QStringList pairs;
    const int locks = preset.childCount(TreeItemAddress{"device"}, QStringLiteral("xover-lock"));
    for (int k = 0; k < locks; ++k) {
        const TreeItemAddress lock{"device", "xover-lock", k};
        pairs << QStringLiteral("%1-%2")
                     .arg(preset.value(lock + TreeItemAddress{"output-map", 0}).toInt())
                     .arg(preset.value(lock + TreeItemAddress{"output-map", 1}).toInt());
    }
    return pairs;
}

// Whether running the output rules again changes nothing.
bool outputRulesHold(const DevicePreset &preset)
{
    std::unique_ptr<DevicePreset> again(preset.clone());
    Orv::reapplyOutputRules(again.get());
    return PresetXmlWriter::writeToArray(*again) == PresetXmlWriter::writeToArray(preset);
}

} // namespace

class TestDefaultPresets : public QObject
{
    Q_OBJECT

private slots:
    void orvDefaultsPairTheirOutputs_data();
    void orvDefaultsPairTheirOutputs();
    void newProjectPresetPairsItsOutputs_data();
    void newProjectPresetPairsItsOutputs();
};

void TestDefaultPresets::orvDefaultsPairTheirOutputs_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("pairs");
    QTest::newRow("1-way") << int(DefaultPresets::OneWay) << QStringList();
    QTest::newRow("2-way") << int(DefaultPresets::TwoWay) << QStringList{"0-1"};
    QTest::newRow("3-way") << int(DefaultPresets::ThreeWay) << QStringList{"0-1", "1-2"};
    QTest::newRow("4-way") << int(DefaultPresets::FourWay) << QStringList{"0-1", "1-2", "2-3"};
}

void TestDefaultPresets::orvDefaultsPairTheirOutputs()
{
    QFETCH(int, kind);
    QFETCH(QStringList, pairs);
    ManagerProject project;
    QVERIFY(project.isValid());
    const DevicePreset *preset = project.manager()->defaultPresetOf(PresetManager::DefaultPresetKind(kind));
    QVERIFY(preset);
    QCOMPARE(lockPairs(*preset), pairs);
    QVERIFY(outputRulesHold(*preset));
    // Fresh locks tie nothing yet and pair distinct outputs: no issue names one.
    for (const PresetIssue &issue : preset->findIssues()) {
        for (const TreeItemAddress &address : issue.addresses)
            QVERIFY2(!address.toString().contains(QLatin1String("xover-lock")), qPrintable(address.toString()));
    }
}

void TestDefaultPresets::newProjectPresetPairsItsOutputs_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("locks");
    QTest::newRow("140, one channel") << 140 << 0;
    QTest::newRow("128, two channels") << 128 << 1;
    QTest::newRow("136, four channels") << 136 << 3;
}

void TestDefaultPresets::newProjectPresetPairsItsOutputs()
{
    QFETCH(int, deviceType);
    QFETCH(int, locks);
    ManagerProject project;
    QVERIFY(project.isValid());
    PresetManager *manager = project.manager();
    manager->setCurrentDeviceTypeId(DeviceConfigRepo::DeviceTypeId(deviceType));
    manager->clearProject();
    const DevicePreset *working = manager->workingPreset();
    QCOMPARE(lockPairs(*working).size(), locks);
    QVERIFY(outputRulesHold(*working));
    const DevicePreset *stored = project.list()->presetAt(0);
    QVERIFY(stored);
    QCOMPARE(lockPairs(*stored), lockPairs(*working));
}

QTEST_MAIN(TestDefaultPresets)
#include "tst_defaultpresets.moc"
