// References of project presets to inputs that the target device does not
// have, and their HTML list.

#include "abstractpresetlist.h"
#include "builtinresources.h"
#include "commonconstants.h"
#include "devicedouble.h"
#include "devicepreset.h"
#include "orvuninstalledinputs.h"
#include "presetdescription.h"
#include "treeitem.h"

#include <QtTest>

#include <memory>
#include <vector>

using Orv::UninstalledInputReferences;

namespace {

// A project's preset list in memory. Like a database-backed model it may
// show its rows in batches: each read of the last shown row shows `batch`
// more. A row whose name is "unreadable" gives no preset.
class FakePresetList : public AbstractPresetList
{
public:
    int presetCount() const override { return m_shown; }
    const DevicePreset *presetAt(int row) const override
    {
        if (row < 0 || row >= m_shown || m_names.at(row) == QLatin1String("unreadable"))
            return nullptr;
        if (row == m_shown - 1)
            m_shown = qMin(m_shown + m_batch, int(m_presets.size()));
        return m_presets.at(size_t(row)).get();
    }
    QString presetName(int row) const override { return row >= 0 && row < m_names.size() ? m_names.at(row) : QString(); }

    void add(const QString &name, std::unique_ptr<DevicePreset> preset)
    {
        m_names.append(name);
        m_presets.push_back(std::move(preset));
        m_shown = m_batch > 0 ? qMin(m_batch, int(m_presets.size())) : int(m_presets.size());
    }
    void showInBatchesOf(int batch)
    {
        m_batch = batch;
        m_shown = qMin(batch, int(m_presets.size()));
    }

private:
    QStringList m_names;
    std::vector<std::unique_ptr<DevicePreset>> m_presets;
    int m_batch = 0;
    mutable int m_shown = 0;
};

using Presets = QVector<QPair<QString, QVector<int>>>;

} // namespace

Q_DECLARE_METATYPE(Presets)
Q_DECLARE_METATYPE(Orv::UninstalledInputReferences)

class TestUninstalledInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void references_data();
    void references();
    void rowsShownInBatchesAreAllRead();
    void unreadablePresetIsSkipped();
    void html_data();
    void html();

private:
    // A preset of the ORV description whose inputs use the input types.
    std::unique_ptr<DevicePreset> presetWithInputs(const QVector<int> &inputTypes) const;
    void fill(FakePresetList &list, const Presets &presets) const;

    std::unique_ptr<PresetDescription> m_description;
};

void TestUninstalledInputs::initTestCase()
{
    initBuiltinDescriptions();
    m_description = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
}

std::unique_ptr<DevicePreset> TestUninstalledInputs::presetWithInputs(const QVector<int> &inputTypes) const
{
    auto preset = std::make_unique<DevicePreset>(m_description.get());
    preset->setChildCount(deviceAddress(), QStringLiteral("input"), inputTypes.size());
    for (int i = 0; i < inputTypes.size(); ++i) {
        preset->item(TreeItemAddress{deviceAddress(), "input", i})
            ->setChildValueIndex(QStringLiteral("inputtype"), inputTypes.at(i));
    }
    return preset;
}

void TestUninstalledInputs::fill(FakePresetList &list, const Presets &presets) const
{
    for (const auto &preset : presets)
        list.add(preset.first, presetWithInputs(preset.second));
}

void TestUninstalledInputs::references_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<quint32>("features");
    QTest::addColumn<Presets>("presets");
    QTest::addColumn<UninstalledInputReferences>("references");

    using namespace Orv;
    // Feature bits: 0 Analog 2, 1 AES, 2 Dante, 3 sample-rate converter.
    QTest::newRow("AES inputs on a device without AES")
        << 0x84 << 0b1001u << Presets{{"Day", {InputAnalog1, InputAnalog2}}, {"Night", {InputAes1, InputAes1}}}
        << UninstalledInputReferences{{"Night", InputAes1}, {"Night", InputAes1}};
    QTest::newRow("everything installed")
        << 0x84 << 0b1111u << Presets{{"Day", {InputAes1, InputUltimo2, InputUser1}}, {"Night", {InputAnalogSum}}}
        << UninstalledInputReferences{};
    QTest::newRow("row order, then input order")
        << 0x84 << 0b0000u
        << Presets{{"A", {InputAnalog1, InputUser2, InputUltimoSum12}}, {"B", {InputUser1}}, {"C", {InputAes2}}}
        << UninstalledInputReferences{{"A", InputAnalog1}, {"A", InputUltimoSum12}, {"C", InputAes2}};
    QTest::newRow("analog DRC without Analog 2")
        << 0x80 << 0b1000u << Presets{{"P", {InputAnalogDrc, InputAnalog1}}}
        << UninstalledInputReferences{{"P", InputAnalog1}};
    QTest::newRow("WMBR has no device settings")
        << 64 << 0u << Presets{{"P", {InputUser1, InputUltimo4, InputOff}}}
        << UninstalledInputReferences{{"P", InputUser1}};
    QTest::newRow("no presets") << 0x84 << 0u << Presets{} << UninstalledInputReferences{};
}

void TestUninstalledInputs::references()
{
    QFETCH(int, deviceTypeId);
    QFETCH(quint32, features);
    QFETCH(Presets, presets);
    QFETCH(UninstalledInputReferences, references);

    FakeDevice device;
    device.setIdentity(QStringLiteral("Stage"), quint16(deviceTypeId), 0, features);
    FakePresetList list;
    fill(list, presets);
    QCOMPARE(Orv::uninstalledInputReferences(list, device), references);
}

void TestUninstalledInputs::rowsShownInBatchesAreAllRead()
{
    FakeDevice device;
    device.setIdentity(QStringLiteral("Stage"), 0x84);
    FakePresetList list;
    list.showInBatchesOf(2);
    fill(list, Presets{{"1", {Orv::InputAes1}}, {"2", {Orv::InputUser1}}, {"3", {Orv::InputAes2}},
                       {"4", {Orv::InputUser1}}, {"5", {Orv::InputAes3}}});
    QCOMPARE(list.presetCount(), 2);
    QCOMPARE(Orv::uninstalledInputReferences(list, device),
             (UninstalledInputReferences{{"1", Orv::InputAes1}, {"3", Orv::InputAes2}, {"5", Orv::InputAes3}}));
}

void TestUninstalledInputs::unreadablePresetIsSkipped()
{
    FakeDevice device;
    device.setIdentity(QStringLiteral("Stage"), 0x84);
    FakePresetList list;
    fill(list, Presets{{"unreadable", {Orv::InputAes1}}, {"Good", {Orv::InputAes2}}});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot read the preset of row 0"));
    QCOMPARE(Orv::uninstalledInputReferences(list, device),
             (UninstalledInputReferences{{"Good", Orv::InputAes2}}));
}

void TestUninstalledInputs::html_data()
{
    QTest::addColumn<UninstalledInputReferences>("references");
    QTest::addColumn<QString>("html");

    QTest::newRow("empty") << UninstalledInputReferences{} << "<ul></ul>";
    QTest::newRow("twice AES 1")
        << UninstalledInputReferences{{"Night", Orv::InputAes1}, {"Night", Orv::InputAes1}}
        << "<ul><li>In preset \"Night\": Reference to uninstalled input \"AES 1\"</li>"
           "<li>In preset \"Night\": Reference to uninstalled input \"AES 1\"</li></ul>";
    QTest::newRow("names are escaped")
        << UninstalledInputReferences{{"<b>Rock & \"Roll\"</b>", Orv::InputUltimoSum12}}
        << "<ul><li>In preset \"&lt;b&gt;Rock &amp; &quot;Roll&quot;&lt;/b&gt;\": Reference to uninstalled "
           "input \"Dante 1+2\"</li></ul>";
    QTest::newRow("placeholders in a name stay text")
        << UninstalledInputReferences{{"%2 %1", Orv::InputUser1}}
        << "<ul><li>In preset \"%2 %1\": Reference to uninstalled input \"Device Setting 1\"</li></ul>";
    QTest::newRow("unknown input type") << UninstalledInputReferences{{"P", 99}}
                                        << "<ul><li>In preset \"P\": Reference to uninstalled input \"\"</li></ul>";
}

void TestUninstalledInputs::html()
{
    QFETCH(UninstalledInputReferences, references);
    QFETCH(QString, html);

    QCOMPARE(Orv::uninstalledInputReferencesHtml(references), html);
}

QTEST_GUILESS_MAIN(TestUninstalledInputs)
#include "tst_uninstalledinputs.moc"
