// The rules of user presets and the user preset's context.

#include "builtinresources.h"
#include "devicedouble.h"
#include "orvpresethelpers.h"
#include "userpresetcontext.h"
#include "userpresetdescription.h"
#include "userpresetfixtures.h"
#include "zevexception.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace UserFixture;

namespace {

// Builds the address of a context entry by hanging the key below the context's own address. Tests
// that look deeper, into the base preset, call subAddress once more on the result.
TreeItemAddress contextKey(const char *key)
{
    return Orv::contextAddress().subAddress(S(key));
}

} // namespace

// Qt Test runs initTestCase first and then the other slots, calling a slot once per row of the
// _data slot that bears its name. The registry is the one thing the tests share. Presets, contexts
// and spies are built afresh in the test that uses them, so a row cannot see what an earlier row
// wrote.
class TestUserPreset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registryBuildsTheUserDescription();
    void stereoLinksSpread_data();
    void stereoLinksSpread();
    void missingInputIsAnError();
    void characteristicLimitsOrder_data();
    void characteristicLimitsOrder();
    void addedInputsStartAtMinus48();
    void contextWithoutBasePreset();
    void contextAnswersFromTheBasePreset();
    void replacingTheBasePreset();
    void userAmp_data();
    void userAmp();

private:
    // One output is enough for the tests that look at inputs; the filter test asks for two. The
    // caller owns the preset.
    std::unique_ptr<DevicePreset> userPreset(int inputs, int outputs = 1) const
    {
        return makePreset(*m_registry, UserType, inputs, outputs);
    }

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

void TestUserPreset::initTestCase()
{
    // Runs once before the other slots, so that a registry exists by the time they dereference
    // m_registry.
    initBuiltinDescriptions();
    m_registry = makeRegistry();
}

void TestUserPreset::registryBuildsTheUserDescription()
{
    // The cast yields null both for a missing description and for one of another class. QVERIFY
    // leaves the function in that case, which keeps the dereferences below from being reached.
    const auto *description = dynamic_cast<const UserPresetDescription *>(m_registry->presetDescription(UserType));
    QVERIFY(description);
    QCOMPARE(description->name(), S("ORV User Preset"));
    QVERIFY(!description->hasRoutingMatrix());
}

// links[k] joins input k with input k + 1. "changed" names the inputs that must hold the value
// afterwards, the written one included, so its size is also the number of signals expected.
void TestUserPreset::stereoLinksSpread_data()
{
    QTest::addColumn<QVector<bool>>("links");
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVector<int>>("changed");

    const QVariant gain(-10.0);
    QTest::newRow("no link") << QVector<bool>{false, false, false} << 2 << S("gain") << gain << QVector<int>{2};
    QTest::newRow("link 0, input 0") << QVector<bool>{true, false, false} << 0 << S("gain") << gain
                                     << QVector<int>{0, 1};
    QTest::newRow("link 0, input 1") << QVector<bool>{true, false, false} << 1 << S("gain") << gain
                                     << QVector<int>{0, 1};
    QTest::newRow("links 0 and 1, input 1") << QVector<bool>{true, true, false} << 1 << S("gain") << gain
                                            << QVector<int>{0, 1, 2};
    // Direct neighbours only: no spreading on from input 1 to input 2.
    QTest::newRow("links 0 and 1, input 0") << QVector<bool>{true, true, false} << 0 << S("gain") << gain
                                            << QVector<int>{0, 1};
    // Input 3 has a neighbour on one side only. Link 2 takes the value to input 2 and it stops
    // there, although links 0 and 1 are on as well.
    QTest::newRow("all links, last input") << QVector<bool>{true, true, true} << 3 << S("gain") << gain
                                           << QVector<int>{2, 3};
    QTest::newRow("mute") << QVector<bool>{false, false, true} << 2 << S("mute") << QVariant(true)
                          << QVector<int>{2, 3};
    // Enumerated values travel as list positions ("High Shelf 12").
    QTest::newRow("EQ type") << QVector<bool>{false, true, false} << 2 << S("eq[1]/eqtype") << QVariant(8)
                             << QVector<int>{1, 2};
    QTest::newRow("EQ gain") << QVector<bool>{true, false, false} << 0 << S("eq[1]/gain") << QVariant(6.5)
                             << QVector<int>{0, 1};
}

void TestUserPreset::stereoLinksSpread()
{
    QFETCH(QVector<bool>, links);
    QFETCH(int, written);
    QFETCH(QString, path);
    QFETCH(QVariant, value);
    QFETCH(QVector<int>, changed);

    std::unique_ptr<DevicePreset> preset = userPreset(4);
    preset->setChildCount(deviceAddress(), S("stereo-link"), 3);
    // The EQ rows write eq[1], so that element has to exist on both sides of a link.
    for (int i = 0; i < 4; ++i)
        preset->item(input(i))->setChildCount(S("eq"), 2);
    // The index -1 stands for all links. They are cleared first so that the row alone decides
    // which are on.
    preset->setValues({TreeItemAddress{S("device"), S("stereo-link"), -1}}, false);
    for (int k = 0; k < links.size(); ++k)
        preset->setValue(stereoLink(k), links.at(k));
    // Taken after the links are set, so that the comparison below measures the write and not the
    // setup.
    const QVector<QVariant> before = [&] {
        QVector<QVariant> values;
        for (int i = 0; i < 4; ++i)
            values.append(preset->value(input(i).subAddress(path)));
        return values;
    }();
    // If the input already held the new value, a write that did nothing would pass unnoticed.
    QVERIFY(before.at(written) != value);

    QSignalSpy spy(preset.get(), &DevicePreset::valueChanged);
    QVERIFY(preset->setValue(input(written).subAddress(path), value));
    for (int i = 0; i < 4; ++i) {
        const QVariant now = preset->value(input(i).subAddress(path));
        // Inputs outside "changed" must keep the value they had. For link 0 and a write to input
        // 1, inputs 0 and 1 show -10 while 2 and 3 show their old gain.
        QCOMPARE(now, changed.contains(i) ? value : before.at(i));
    }
    QCOMPARE(spy.count(), changed.size());
}

void TestUserPreset::missingInputIsAnError()
{
    std::unique_ptr<DevicePreset> preset = userPreset(2);
    // The preset holds inputs 0 and 1, so index 2 is the first one past the end. The write must
    // throw rather than be dropped or create the input.
    QVERIFY_EXCEPTION_THROWN(preset->setValue(at(input(2), "gain"), 1.0), ChildNotFoundError);
}

// The characteristic is given as a list position, which the row names spell out. Position 3 lifts
// order 5 to 6, the next even number; position 1 cuts 12 down to 10, and 10 itself is still
// allowed.
void TestUserPreset::characteristicLimitsOrder_data()
{
    QTest::addColumn<int>("characteristic");
    QTest::addColumn<int>("orderBefore");
    QTest::addColumn<int>("orderAfter");

    QTest::newRow("Linkwitz-Riley raises an odd order") << 3 << 5 << 6;
    QTest::newRow("Linkwitz-Riley keeps an even order") << 3 << 8 << 8;
    QTest::newRow("Bessel limits to 10") << 1 << 12 << 10;
    QTest::newRow("Bessel keeps 10") << 1 << 10 << 10;
    QTest::newRow("Butterworth keeps an odd order") << 2 << 13 << 13;
    QTest::newRow("Critical keeps a high order") << 0 << 16 << 16;
}

void TestUserPreset::characteristicLimitsOrder()
{
    QFETCH(int, characteristic);
    QFETCH(int, orderBefore);
    QFETCH(int, orderAfter);

    std::unique_ptr<DevicePreset> preset = userPreset(1, 2);
    preset->item(output(1))->setChildCount(S("filter"), 2);
    const TreeItemAddress filter = at(output(1), "filter[1]");
    // An odd order on the neighbouring filter acts as a marker: if the Linkwitz-Riley rule reached
    // the wrong filter, this 7 would no longer be 7.
    preset->setValue(at(output(1), "filter[0]/order"), 7);
    preset->setValue(filter.subAddress(S("order")), orderBefore);
    // Starts from a characteristic other than the one under test, 0 for the Butterworth row and 2
    // for the rest, so that the later write is a real change and gets announced.
    preset->setValue(filter.subAddress(S("characteristic")), characteristic == 2 ? 0 : 2);
    // Makes sure the starting characteristic has not already altered the order; otherwise the row
    // would begin from a wrong number.
    QCOMPARE(preset->value(filter.subAddress(S("order"))).toInt(), orderBefore);

    QSignalSpy spy(preset.get(), &DevicePreset::valueChanged);
    QVERIFY(preset->setValue(filter.subAddress(S("characteristic")), characteristic));
    QCOMPARE(preset->value(filter.subAddress(S("characteristic"))).toInt(), characteristic);
    QCOMPARE(preset->value(filter.subAddress(S("order"))).toInt(), orderAfter);
    QCOMPARE(preset->value(at(output(1), "filter[0]/order")).toInt(), 7);
    // The order changes first, then the characteristic.
    QCOMPARE(spy.count(), orderAfter == orderBefore ? 1 : 2);
    // The first signal argument is the address. The characteristic must come last, also in the
    // rows where it is the single change.
    QCOMPARE(spy.last().at(0).value<TreeItemAddress>(), filter.subAddress(S("characteristic")));
}

void TestUserPreset::addedInputsStartAtMinus48()
{
    std::unique_ptr<DevicePreset> preset = userPreset(2);
    // Both gains differ from the -48 of added inputs, which shows whether existing inputs are kept
    // or reset when the count grows.
    preset->setValue(at(input(0), "gain"), 3.0);
    preset->setValue(at(input(1), "gain"), -5.0);

    preset->setChildCount(deviceAddress(), S("input"), 4);
    QCOMPARE(preset->childCount(deviceAddress(), S("input")), 4);
    QCOMPARE(preset->value(at(input(0), "gain")).toDouble(), 3.0);
    QCOMPARE(preset->value(at(input(1), "gain")).toDouble(), -5.0);
    QCOMPARE(preset->value(at(input(2), "gain")).toDouble(), -48.0);
    QCOMPARE(preset->value(at(input(3), "gain")).toDouble(), -48.0);

    // Shrinking takes inputs from the end, so input 0 keeps its gain.
    preset->setChildCount(deviceAddress(), S("input"), 1);
    QCOMPARE(preset->value(at(input(0), "gain")).toDouble(), 3.0);
    // Outputs that are added keep the description's default gain.
    preset->setOutputCount(3);
    QCOMPARE(preset->value(at(output(2), "gain")).toDouble(), 0.0);
}

void TestUserPreset::contextWithoutBasePreset()
{
    UserPresetContext context;
    for (const char *key : {"input-types", "base-preset", "user-amp"}) {
        QVERIFY(!context.value(contextKey(key)).isValid());
        QVERIFY(!context.has(contextKey(key)));
    }
    // This address leads through the base preset into its tree. With no base preset set, the
    // lookup must end in an invalid value and not in an exception.
    const TreeItemAddress nested = contextKey("base-preset").subAddress(S("device[0]/name"));
    QVERIFY(!context.value(nested).isValid());
    QVERIFY(!context.has(nested));
    QVERIFY(!context.basePreset());
}

void TestUserPreset::contextAnswersFromTheBasePreset()
{
    std::unique_ptr<DevicePreset> base = makePreset(*m_registry, AmplifierType, 3, 2);
    base->setName(S("Stage"));
    const QVector<int> types = {3, 7, 16};
    for (int i = 0; i < types.size(); ++i)
        base->setValues({at(input(i), "inputtype")}, types.at(i));
    base->item(output(1))->setChildValue(S("is-special"), true);
    // The base preset is moved into the context below. This pointer stays behind to check that the
    // context hands out the very same object.
    DevicePreset *baseObject = base.get();

    UserPresetContext context;
    std::unique_ptr<DevicePreset> user = userPreset(1);
    user->setContext(&context);
    // Connected after setContext, so the one signal counted is the context's change reaching the
    // user preset.
    QSignalSpy spy(user.get(), &DevicePreset::valueChanged);
    context.setBasePreset(std::move(base));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<TreeItemAddress>(), contextKey("base-preset"));

    // The context gathers the types from the base preset's inputs in input order, here 3, 7 and
    // 16.
    QCOMPARE(context.value(contextKey("input-types")).value<QVector<int>>(), types);
    QVERIFY(context.has(contextKey("input-types")));
    QCOMPARE(user->value(contextKey("base-preset")).value<DevicePreset *>(), baseObject);
    QVERIFY(user->hasItem(contextKey("base-preset")));

    // The query runs from the user preset to its context and from there into the base preset,
    // where the rest of the address is resolved.
    const TreeItemAddress special = contextKey("base-preset").subAddress(S("device[0]/output[1]/is-special"));
    QVERIFY(user->hasItem(special));
    QCOMPARE(user->value(special), QVariant(true));
    QCOMPARE(user->value(contextKey("base-preset").subAddress(S("device[0]/name"))).toString(), S("Stage"));
    // Enumerated values of the base preset come as list positions.
    QCOMPARE(user->value(contextKey("base-preset").subAddress(S("device[0]/input[1]/inputtype"))).toInt(), 7);

    // The base preset has outputs 0 and 1. Reading output 2 through the context gives "not there"
    // and an invalid value, whereas writing to a missing input of the preset itself throws.
    const TreeItemAddress missing = contextKey("base-preset").subAddress(S("device[0]/output[2]/gain"));
    QVERIFY(!user->hasItem(missing));
    QVERIFY(!user->value(missing).isValid());

    // The flag is answered, but not announced as present.
    QCOMPARE(context.value(contextKey("user-amp")), QVariant(false));
    QVERIFY(!context.has(contextKey("user-amp")));
    QVERIFY(!context.has(contextKey("available-inputs")));
    QVERIFY(!context.value(contextKey("available-inputs")).isValid());
}

void TestUserPreset::replacingTheBasePreset()
{
    // A QPointer becomes null when its object is destroyed, which lets the test observe deletion
    // without touching freed memory. After release() nobody owns the preset until the context
    // takes it over just below.
    QPointer<DevicePreset> first = makePreset(*m_registry, AmplifierType, 1, 1).release();
    {
        UserPresetContext context;
        context.setBasePreset(std::unique_ptr<DevicePreset>(first.data()));
        std::unique_ptr<DevicePreset> second = makePreset(*m_registry, AmplifierType, 4, 1);
        QPointer<DevicePreset> secondObject = second.get();
        // Connected after the first base preset was set, so the single signal belongs to the
        // replacement.
        QSignalSpy spy(&context, &PresetContext::valueChanged);
        context.setBasePreset(std::move(second));
        QVERIFY(first.isNull());
        QCOMPARE(spy.count(), 1);
        // Four types instead of one show that the answer is read from the new base preset.
        QCOMPARE(context.value(contextKey("input-types")).value<QVector<int>>().size(), 4);
        QCOMPARE(context.basePreset(), secondObject.data());

        // A preset that had a Qt parent is owned by the context alone.
        QObject parent;
        // The QObject parent would delete this preset when it leaves the scope, and the context
        // would then delete it a second time. Taking ownership therefore has to clear the parent.
        DevicePreset *third = m_registry->createPreset(AmplifierType, &parent);
        context.setBasePreset(std::unique_ptr<DevicePreset>(third));
        QVERIFY(secondObject.isNull());
        QVERIFY(!third->parent());
    }
}

// The flag is expected where no built-in power curves are found, and an unknown device type counts
// as such a case.
void TestUserPreset::userAmp_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<bool>("userAmp");
    QTest::newRow("built-in power curves") << 128 << false;
    QTest::newRow("amplifier without curves") << 134 << true;
    QTest::newRow("unknown device type") << 999 << true;
}

void TestUserPreset::userAmp()
{
    QFETCH(int, deviceTypeId);
    QFETCH(bool, userAmp);

    UserPresetContext context;
    context.setBasePreset(makePreset(*m_registry, AmplifierType, 1, 1));
    QSignalSpy spy(&context, &PresetContext::valueChanged);
    FakeDevice device;
    device.setIdentity(S("Amp"), quint16(deviceTypeId));
    context.updateUserAmp(&device);
    // The repeated call finds the flag unchanged and must stay silent.
    context.updateUserAmp(&device);
    QCOMPARE(context.userAmp(), userAmp);
    QCOMPARE(context.value(contextKey("user-amp")), QVariant(userAmp));
    // Announced once, and only when the flag changed.
    QCOMPARE(spy.count(), userAmp ? 1 : 0);
    if (userAmp)
        QCOMPARE(spy.at(0).at(0).value<TreeItemAddress>(), contextKey("user-amp"));
    // Going to the type with built-in curves clears the flag. Rows that had raised it see a second
    // signal; the 128 row, which never did, still sees none.
    device.setIdentity(S("Amp"), 128);
    context.updateUserAmp(&device);
    QVERIFY(!context.userAmp());
    QCOMPARE(spy.count(), userAmp ? 2 : 0);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestUserPreset)
#include "tst_userpreset.moc"
