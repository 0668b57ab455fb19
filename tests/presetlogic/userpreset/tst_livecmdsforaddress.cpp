// The records one change of a user preset element needs: the element's own
// record, the EQ slots that realise a crossover filter, the output delay that
// goes with a post-FIR delay.

#include "builtinresources.h"
#include "livecmd.h"
#include "userpresetcontext.h"
#include "userpresetfixtures.h"
#include "userpresetsync.h"
#include "zevexception.h"

#include <QtTest>

using namespace UserFixture;

namespace {

// "<address>=<value>", with "+" when the record has delayRecompute set.
QStringList texts(const QVector<Orv::LiveCmd> &cmds)
{
    QStringList lines;
    for (const Orv::LiveCmd &cmd : cmds) {
        lines << Orv::liveCmdAddress(cmd).toString() + QLatin1Char('=') + QString::number(cmd.value)
                + (cmd.delayRecompute() ? QStringLiteral("+") : QString());
    }
    return lines;
}

QString eqRecord(int slot, const char *tag, qint64 value, bool flag)
{
    return QStringLiteral("/device[0]/output[0]/eq[%1]/%2[0]=%3%4")
        .arg(slot)
        .arg(QLatin1String(tag))
        .arg(value)
        .arg(flag ? QStringLiteral("+") : QString());
}

// One user filter setting: Low Pass 0 / High Pass 1, characteristic position
// (2 Butterworth), order, frequency in Hz, active.
struct UserFilter
{
    int filterType;
    int characteristic;
    int order;
    double frequency;
    bool active;
};

} // namespace

Q_DECLARE_METATYPE(UserFilter)

class TestLiveCmdsForAddress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void filterElement_data();
    void filterElement();
    void postFirDelay_data();
    void postFirDelay();
    void plainElement();
    void withoutBasePreset();
    void missingElementThrows();

private:
    // A base preset with 1 input and 2 outputs. Output 0: two special EQs and
    // two special filters of max-order 8 and 4 (so user filter 0 owns EQ
    // slots 2-5 and user filter 1 slots 6-7), output pre-FIR delays 120 and
    // 7 samples. The user preset follows it and its context holds it.
    void makePresets();

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<DevicePreset> m_user;
    std::unique_ptr<UserPresetContext> m_context;
};

void TestLiveCmdsForAddress::initTestCase()
{
    initBuiltinDescriptions();
    m_registry = makeRegistry();
}

void TestLiveCmdsForAddress::makePresets()
{
    std::unique_ptr<DevicePreset> base = makePreset(*m_registry, AmplifierType, 1, 2);
    setSpecialFlags(*base, output(0), "eq", {true, true});
    setSpecialFlags(*base, output(0), "filter", {true, true});
    base->item(at(output(0), "filter[0]"))->setChildValue(S("max-order"), 8);
    base->item(at(output(0), "filter[1]"))->setChildValue(S("max-order"), 4);
    base->item(output(0))->setChildValue(S("pre-fir-delay"), 120);
    base->item(output(1))->setChildValue(S("pre-fir-delay"), 7);

    m_user.reset(m_registry->createPreset(UserType));
    Orv::adaptStructureToBasePreset(m_user.get(), base.get());
    m_context = std::make_unique<UserPresetContext>();
    m_user->setContext(m_context.get());
    m_context->setBasePreset(std::move(base));
    QCOMPARE(m_user->childCount(output(0), S("eq")), 2);
    QCOMPARE(m_user->childCount(output(0), S("filter")), 2);
}

void TestLiveCmdsForAddress::filterElement_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<UserFilter>("setting");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<bool>("delayRecompute");
    QTest::addColumn<QStringList>("records");

    // Butterworth order 4: two second-order sections at the cut-off with
    // Q = 1 / (2 cos(pi/8)) = 0.5412 and 1 / (2 cos(3 pi/8)) = 1.3066.
    // Frequency travels as Hz x 2, quality as Q x 400; eqtype 1 is
    // "Low Pass 12", 2 "High Pass 6", 3 "High Pass 12".
    QTest::newRow("active, four slots, two sections")
        << 0 << UserFilter{0, 2, 4, 1000.0, true} << "frequency" << false
        << QStringList{"/device[0]/output[0]/filter[0]/frequency[0]=2000",
                       eqRecord(2, "eqtype", 1, true), eqRecord(2, "frequency", 2000, true),
                       eqRecord(2, "quality", 216, true), eqRecord(2, "active", 1, false),
                       eqRecord(3, "eqtype", 1, true), eqRecord(3, "frequency", 2000, true),
                       eqRecord(3, "quality", 523, true), eqRecord(3, "active", 1, false),
                       eqRecord(4, "active", 0, false), eqRecord(5, "active", 0, false)};
    // Butterworth order 3: a first-order section (Q 0), then one with Q 1.
    QTest::newRow("high pass of odd order, flag on the element")
        << 0 << UserFilter{1, 2, 3, 250.0, true} << "order" << true
        << QStringList{"/device[0]/output[0]/filter[0]/order[0]=2+",
                       eqRecord(2, "eqtype", 2, true), eqRecord(2, "frequency", 500, true),
                       eqRecord(2, "quality", 0, true), eqRecord(2, "active", 1, false),
                       eqRecord(3, "eqtype", 3, true), eqRecord(3, "frequency", 500, true),
                       eqRecord(3, "quality", 400, true), eqRecord(3, "active", 1, false),
                       eqRecord(4, "active", 0, false), eqRecord(5, "active", 0, false)};
    QTest::newRow("more sections than slots")
        << 1 << UserFilter{0, 2, 8, 80.0, true} << "frequency" << false
        << QStringList{"/device[0]/output[0]/filter[1]/frequency[0]=160",
                       eqRecord(6, "eqtype", 1, true), eqRecord(6, "frequency", 160, true),
                       eqRecord(6, "quality", 204, true), eqRecord(6, "active", 1, false),
                       eqRecord(7, "eqtype", 1, true), eqRecord(7, "frequency", 160, true),
                       eqRecord(7, "quality", 241, true), eqRecord(7, "active", 1, false)};
    QTest::newRow("inactive filter switches its slots off")
        << 1 << UserFilter{0, 2, 4, 1000.0, false} << "active" << false
        << QStringList{"/device[0]/output[0]/filter[1]/active[0]=0", eqRecord(6, "active", 0, false),
                       eqRecord(7, "active", 0, false)};
    QTest::newRow("characteristic of an inactive filter")
        << 0 << UserFilter{0, 3, 4, 1000.0, false} << "characteristic" << true
        << QStringList{"/device[0]/output[0]/filter[0]/characteristic[0]=3+", eqRecord(2, "active", 0, false),
                       eqRecord(3, "active", 0, false), eqRecord(4, "active", 0, false),
                       eqRecord(5, "active", 0, false)};
}

void TestLiveCmdsForAddress::filterElement()
{
    QFETCH(int, filter);
    QFETCH(UserFilter, setting);
    QFETCH(QString, changed);
    QFETCH(bool, delayRecompute);
    QFETCH(QStringList, records);

    makePresets();
    const TreeItemAddress filterAddress = at(output(0), "filter").withLastIndex(filter);
    TreeItem *item = m_user->item(filterAddress);
    item->setChildValueIndex(S("filtertype"), setting.filterType);
    item->setChildValueIndex(S("characteristic"), setting.characteristic);
    item->setChildValue(S("order"), setting.order);
    item->setChildValue(S("frequency"), setting.frequency);
    item->setChildValue(S("active"), setting.active);

    const QVector<Orv::LiveCmd> cmds =
        Orv::liveCmdsForAddress(filterAddress.subAddress(changed), m_user.get(), delayRecompute);
    QCOMPARE(texts(cmds), records);
}

void TestLiveCmdsForAddress::postFirDelay_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("postFirDelay");
    QTest::addColumn<bool>("delayRecompute");
    QTest::addColumn<QStringList>("records");

    QTest::newRow("output 0") << 0 << 30 << false
                              << QStringList{"/device[0]/output[0]/delay[0]=150",
                                             "/device[0]/output[0]/post-fir-delay[0]=30"};
    QTest::newRow("output 1, flag only on the post-FIR delay")
        << 1 << 0 << true
        << QStringList{"/device[0]/output[1]/delay[0]=7", "/device[0]/output[1]/post-fir-delay[0]=0+"};
}

void TestLiveCmdsForAddress::postFirDelay()
{
    QFETCH(int, output);
    QFETCH(int, postFirDelay);
    QFETCH(bool, delayRecompute);
    QFETCH(QStringList, records);

    makePresets();
    const TreeItemAddress address = at(UserFixture::output(output), "post-fir-delay");
    m_user->item(address)->setValue(postFirDelay);
    QCOMPARE(texts(Orv::liveCmdsForAddress(address, m_user.get(), delayRecompute)), records);
}

void TestLiveCmdsForAddress::plainElement()
{
    makePresets();
    m_user->item(at(output(1), "gain"))->setValue(-3.0);
    m_user->item(at(output(0), "eq[1]/quality"))->setValue(2.5);
    QCOMPARE(texts(Orv::liveCmdsForAddress(at(output(1), "gain"), m_user.get(), false)),
             QStringList{"/device[0]/output[1]/gain[0]=770"});
    QCOMPARE(texts(Orv::liveCmdsForAddress(at(output(0), "eq[1]/quality"), m_user.get(), true)),
             QStringList{"/device[0]/output[0]/eq[1]/quality[0]=1000+"});
}

void TestLiveCmdsForAddress::withoutBasePreset()
{
    std::unique_ptr<DevicePreset> user(m_registry->createPreset(UserType));
    user->setChildCount(output(0), S("filter"), 1);
    user->item(at(output(0), "filter[0]"))->setChildValue(S("active"), true);
    user->item(at(output(0), "post-fir-delay"))->setValue(12);

    QCOMPARE(texts(Orv::liveCmdsForAddress(at(output(0), "filter[0]/active"), user.get(), false)),
             QStringList{"/device[0]/output[0]/filter[0]/active[0]=1"});
    QCOMPARE(texts(Orv::liveCmdsForAddress(at(output(0), "post-fir-delay"), user.get(), false)),
             (QStringList{"/device[0]/output[0]/delay[0]=12", "/device[0]/output[0]/post-fir-delay[0]=12"}));
}

void TestLiveCmdsForAddress::missingElementThrows()
{
    makePresets();
    QVERIFY_EXCEPTION_THROWN(Orv::liveCmdsForAddress(at(output(5), "gain"), m_user.get(), false),
                             ChildNotFoundError);
    QVERIFY_EXCEPTION_THROWN(Orv::liveCmdsForAddress(at(output(0), "filter[2]/frequency"), m_user.get(), false),
                             ChildNotFoundError);
}

QTEST_GUILESS_MAIN(TestLiveCmdsForAddress)
#include "tst_livecmdsforaddress.moc"
