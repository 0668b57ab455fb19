// Keeping user presets in step with their base presets, and user presets
// through their binary image.

#include "binaryconverter.h"
#include "builtinresources.h"
#include "treeitemdescription.h"
#include "userpresetcontext.h"
#include "userpresetfixtures.h"
#include "userpresetsync.h"
#include "zevexception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace UserFixture;

namespace {

using Flags = QVector<bool>;
// (is-special, max-order) of a base filter.
using BaseFilter = QPair<bool, int>;

// Sets the number of filters and then fills them by position: {{true, 4}, {false, 8}} leaves
// filter[0] special with max-order 4 and filter[1] plain with max-order 8. Filters beyond the list
// are dropped by the new count.
void setBaseFilters(DevicePreset &base, int out, const QVector<BaseFilter> &filters)
{
    TreeItem *item = base.item(output(out));
    item->setChildCount(S("filter"), filters.size());
    for (int i = 0; i < filters.size(); ++i) {
        TreeItem *filter = item->child(S("filter"), i);
        filter->setChildValue(S("is-special"), filters.at(i).first);
        filter->setChildValue(S("max-order"), filters.at(i).second);
    }
}

// Every value of the subtree at `root` (the device by default) by address
// text, as binary values (texts as they are), without the items that `skip`
// names and their subtrees.
QMap<QString, QVariant> treeValues(const DevicePreset &preset,
                                   const std::function<bool(const TreeItem *)> &skip = nullptr,
                                   const TreeItemAddress &root = deviceAddress())
{
    // The map is sorted by address text, so two presets compare equal whatever order their trees
    // are walked in.
    QMap<QString, QVariant> values;
    // A std::function rather than a plain lambda, because the walk calls itself by name.
    std::function<void(const TreeItem *)> walk = [&](const TreeItem *item) {
        // Returning before the loop over the children leaves out the whole subtree and not just
        // the item.
        if (skip && skip(item))
            return;
        // Texts are stored as they are. Other values go in as binary values, so two presets are
        // compared in that form.
        if (item->description()->type() == QMetaType::QString)
            values.insert(preset.addressOf(item).toString(), item->value());
        else if (item->value().isValid())
            values.insert(preset.addressOf(item).toString(), item->binaryValue());
        for (const TreeItem *child : item->allChildren())
            walk(child);
    };
    walk(preset.item(root));
    return values;
}

// Distinct legal values for the EQ and filter parameters of item n.
void setEq(DevicePreset &preset, const TreeItemAddress &eq, int n)
{
    // Example: n = 3 gives a frequency of 250, a gain of -3, a quality of 1.25 and an inactive EQ.
    // Even n are active and odd n inactive, which copyInputSettings relies on.
    TreeItem *item = preset.item(eq);
    item->setChildValue(S("eqtype"), S("Bell"));
    item->setChildValue(S("frequency"), 100.0 + 50.0 * n);
    item->setChildValue(S("gain"), -6.0 + n);
    item->setChildValue(S("quality"), 0.5 + 0.25 * n);
    item->setChildValue(S("active"), n % 2 == 0);
}

// Example: n = 5 gives a High Pass at 700 with order 2. The order runs through 1 to 4, odd ones
// included, which Butterworth accepts unchanged while Linkwitz-Riley would raise them. Filters are
// active for any n.
void setFilter(DevicePreset &preset, const TreeItemAddress &filter, int n)
{
    TreeItem *item = preset.item(filter);
    item->setChildValue(S("filtertype"), n % 2 ? S("High Pass") : S("Low Pass"));
    item->setChildValue(S("characteristic"), S("Butterworth"));
    item->setChildValue(S("frequency"), 200.0 + 100.0 * n);
    item->setChildValue(S("order"), 1 + n % 4);
    item->setChildValue(S("active"), true);
}

// Reads one parameter below an address. The tests use it for filters as well as for EQs.
QVariant eqValue(const DevicePreset &preset, const TreeItemAddress &eq, const char *tag)
{
    return preset.value(eq.subAddress(S(tag)));
}

} // namespace

// Most tests take the same route: basePreset builds a base with a known mix of special and plain
// elements, userPresetFor shapes a user preset after it, and one of the Orv functions then moves
// values one way or the other. The central rule is positional: element k of a user channel belongs
// to the k-th special element of the same base channel. EQs and filters get distinct values so
// that a copy from or to the wrong element shows up.
class TestUserPresetSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void adaptStructure();
    void adaptToOneInput();
    void adaptToMoreInputsThanUserPresetHolds();
    void applyToBasePreset();
    void restoreDefaultValues();
    void presetReference_data();
    void presetReference();
    void linkedInputsDiffer_data();
    void linkedInputsDiffer();
    void copyInputSettings_data();
    void copyInputSettings();
    void resetEqToBasePreset();
    void filterEqSlots_data();
    void filterEqSlots();
    void filterEqSlotsWithoutBasePreset();
    void imageRoundTrip();

private:
    // A base preset with 3 inputs and 2 outputs:
    // - input EQs flagged (false, true, false, true), (), (true);
    // - output 0 special and limiter-configurable, EQs (true, false), filters
    //   special with max-order 4, not special, special with max-order 2;
    // - output 1 neither, EQs (true, true), filters (false, true with max-order 6).
    std::unique_ptr<DevicePreset> basePreset() const;
    // A user preset shaped after the base preset.
    std::unique_ptr<DevicePreset> userPresetFor(const DevicePreset &base) const;

    // Filled by initTestCase and used by the tests to create presets and to reach the binary
    // converter.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

void TestUserPresetSync::initTestCase()
{
    // Both steps run before the other slots, since basePreset and userPresetFor rely on the
    // registry.
    initBuiltinDescriptions();
    m_registry = makeRegistry();
}

std::unique_ptr<DevicePreset> TestUserPresetSync::basePreset() const
{
    std::unique_ptr<DevicePreset> base = makePreset(*m_registry, AmplifierType, 3, 2);
    base->setName(S("Base"));
    // Three inputs have two neighbouring pairs, hence two links.
    base->setChildCount(deviceAddress(), S("stereo-link"), 2);
    base->setValues({stereoLink(0), stereoLink(1)}, false);
    // Input 1 is left out here on purpose of the layout described at the declaration: it has no
    // EQs, which gives the tests an empty channel.
    setSpecialFlags(*base, input(0), "eq", {false, true, false, true});
    setSpecialFlags(*base, input(2), "eq", {true});
    setSpecialFlags(*base, output(0), "eq", {true, false});
    setSpecialFlags(*base, output(1), "eq", {true, true});
    setBaseFilters(*base, 0, {{true, 4}, {false, 8}, {true, 2}});
    setBaseFilters(*base, 1, {{false, 4}, {true, 6}});
    base->item(output(0))->setChildValue(S("is-special"), true);
    base->item(output(0))->setChildValue(S("limiter-configurable"), true);
    // The counter runs on through EQs and filters. There are 4 + 1 + 2 + 2 = 9 EQs, using 0 to 8
    // with frequencies from 100 to 500, and 3 + 2 = 5 filters, using 9 to 13 with frequencies from
    // 1100 to 1500. No two elements share a frequency, so comparing that one value is enough to
    // identify an element.
    int n = 0;
    // An index of -1 is expanded to the elements that exist, so input 1 without EQs contributes
    // nothing.
    for (const TreeItemAddress &eq : base->expandAddresses({TreeItemAddress{S("device"), S("input"), -1, S("eq"), -1},
                                                            TreeItemAddress{S("device"), S("output"), -1, S("eq"), -1}}))
        setEq(*base, eq, n++);
    for (const TreeItemAddress &filter : base->expandAddresses({TreeItemAddress{S("device"), S("output"), -1, S("filter"), -1}}))
        setFilter(*base, filter, n++);
    return base;
}

// Brings over the structure, meaning element counts and the outputs' active flags. Values are a
// separate step, restoreDefaultValues, which must come afterwards because it needs the elements to
// be there.
std::unique_ptr<DevicePreset> TestUserPresetSync::userPresetFor(const DevicePreset &base) const
{
    std::unique_ptr<DevicePreset> user(m_registry->createPreset(UserType));
    Orv::adaptStructureToBasePreset(user.get(), &base);
    return user;
}

void TestUserPresetSync::adaptStructure()
{
    const std::unique_ptr<DevicePreset> base = basePreset();
    std::unique_ptr<DevicePreset> user(m_registry->createPreset(UserType));
    // Values and a wrong EQ count are put in first. The adaptation has to keep the former and
    // correct the latter, from seven EQs down to one.
    user->setValue(at(input(0), "gain"), 4.0);
    user->item(output(0))->setChildCount(S("eq"), 7);
    user->item(output(0))->setChildValue(S("mute"), true);

    Orv::adaptStructureToBasePreset(user.get(), base.get());
    QCOMPARE(user->childCount(deviceAddress(), S("input")), 3);
    QCOMPARE(user->childCount(deviceAddress(), S("stereo-link")), 2);
    // Input 0 of the base flags its EQs (false, true, false, true). Two are special, so the user
    // preset gets two.
    QCOMPARE(user->childCount(input(0), S("eq")), 2);
    QCOMPARE(user->childCount(input(1), S("eq")), 0);
    QCOMPARE(user->childCount(input(2), S("eq")), 1);
    // Values of remaining elements stay; added inputs start at -48 dB.
    QCOMPARE(user->value(at(input(0), "gain")).toDouble(), 4.0);
    // Input 1 did not exist in the fresh user preset, which is why it has the start value of an
    // added input and not the gain of the base.
    QCOMPARE(user->value(at(input(1), "gain")).toDouble(), -48.0);
    QCOMPARE(user->value(at(output(0), "mute")), QVariant(true));

    QCOMPARE(user->outputCount(), 2);
    // The output's active flag follows is-special of the base output: set on output 0, not on
    // output 1.
    QCOMPARE(user->value(at(output(0), "active")), QVariant(true));
    QCOMPARE(user->childCount(output(0), S("eq")), 1);
    // Three filters on the base output, of which the first and the third are special.
    QCOMPARE(user->childCount(output(0), S("filter")), 2);
    // Not user-controllable: its EQ and filter counts still follow the flags.
    QCOMPARE(user->value(at(output(1), "active")), QVariant(false));
    QCOMPARE(user->childCount(output(1), S("eq")), 2);
    QCOMPARE(user->childCount(output(1), S("filter")), 1);
    // Limiters and amplifier values exist only where the base output is limiter-configurable. On
    // output 1 they must be absent altogether, not merely unused.
    for (const char *tag : {"peaklimiter", "rmslimiter", "impedance", "maxw", "extgain"}) {
        QCOMPARE(user->childCount(output(0), S(tag)), 1);
        QCOMPARE(user->childCount(output(1), S(tag)), 0);
    }
}

// Covers shrinking: a user preset already shaped after a wide base is adapted a second time, to a
// base with fewer channels and no special elements.
void TestUserPresetSync::adaptToOneInput()
{
    const std::unique_ptr<DevicePreset> wide = basePreset();
    std::unique_ptr<DevicePreset> user = userPresetFor(*wide);
    const std::unique_ptr<DevicePreset> narrow = makePreset(*m_registry, AmplifierType, 1, 1);
    Orv::adaptStructureToBasePreset(user.get(), narrow.get());
    QCOMPARE(user->childCount(deviceAddress(), S("input")), 1);
    // A single input has no neighbour, so no link remains.
    QCOMPARE(user->childCount(deviceAddress(), S("stereo-link")), 0);
    QCOMPARE(user->childCount(input(0), S("eq")), 0);
    QCOMPARE(user->outputCount(), 1);
    QCOMPARE(user->childCount(output(0), S("filter")), 0);
    QCOMPARE(user->childCount(output(0), S("rmslimiter")), 0);
}

void TestUserPresetSync::adaptToMoreInputsThanUserPresetHolds()
{
    // Device presets may hold eight inputs, user presets four.
    const std::unique_ptr<DevicePreset> wide = makePreset(*m_registry, AmplifierType, 8, 2);
    QCOMPARE(wide->childCount(deviceAddress(), S("input")), 8);
    // The temporary base lives until the end of this statement, which covers the call that reads
    // it.
    std::unique_ptr<DevicePreset> user = userPresetFor(*basePreset());
    // Has to be registered before the call that warns. Qt Test fails the test if the message does
    // not arrive, so this also checks that the cut from eight to four is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(S("User preset covers 4 of the 8 inputs")));
    Orv::adaptStructureToBasePreset(user.get(), wide.get());
    QCOMPARE(user->childCount(deviceAddress(), S("input")), 4);
    // The links follow the four inputs the user preset really has, not the eight of the base: 4 -
    // 1 = 3.
    QCOMPARE(user->childCount(deviceAddress(), S("stereo-link")), 3);
    QCOMPARE(user->outputCount(), 2);
}

void TestUserPresetSync::applyToBasePreset()
{
    std::unique_ptr<DevicePreset> base = basePreset();
    // Copied before anything is applied; it is the reference for the parts of the base that must
    // not change.
    const std::unique_ptr<DevicePreset> original(base->clone());
    std::unique_ptr<DevicePreset> user = userPresetFor(*base);

    // The links are off while the inputs get different values. With a link on, a write to one
    // input would overwrite its neighbour, and gains of -3, -4 and -5 could not be set up.
    user->setValues({stereoLink(0), stereoLink(1)}, false);
    for (int i = 0; i < 3; ++i) {
        user->setValue(at(input(i), "gain"), -3.0 - i);
        user->setValue(at(input(i), "delay"), 10 + 2 * i);
        user->setValue(at(input(i), "mute"), i == 1);
    }
    for (int j = 0; j < 2; ++j) {
        user->setValue(at(output(j), "gain"), 2.0 + j);
        user->setValue(at(output(j), "post-fir-delay"), 20 + 2 * j);
        user->setValue(at(output(j), "mute"), j == 0);
        user->setValue(at(output(j), "phase-inversion"), j == 1);
    }
    // Switched on after the inputs were written. The base has both links off, so link 1 is a
    // change that must arrive and link 0 is one that must not.
    user->setValue(stereoLink(1), true);
    // Starting at 40 keeps clear of the numbers 0 to 13 used in the base. The six user EQs get
    // frequencies from 2100 to 2350 and the three filters 4800 to 5000, so a value left over in
    // the base cannot pass for a copied one.
    int n = 40;
    for (const TreeItemAddress &eq : user->expandAddresses({TreeItemAddress{S("device"), S("input"), -1, S("eq"), -1},
                                                            TreeItemAddress{S("device"), S("output"), -1, S("eq"), -1}}))
        setEq(*user, eq, n++);
    for (const TreeItemAddress &filter : user->expandAddresses({TreeItemAddress{S("device"), S("output"), -1, S("filter"), -1}}))
        setFilter(*user, filter, n++);
    // Output 0 is the limiter-configurable one, so these children exist there and not on output 1.
    TreeItem *out0 = user->item(output(0));
    out0->setChildValue(S("impedance"), 6.0);
    out0->setChildValue(S("extgain"), 30.0);
    out0->setChildValue(S("maxw"), 800.0);
    // The user preset has one limiter of a kind per output, where the base has one per band. The
    // pairing is checked below.
    out0->child(S("rmslimiter"))->setChildValue(S("powerthreshold"), 321.0);
    out0->child(S("rmslimiter"))->setChildValue(S("timeconstant"), 9);
    out0->child(S("peaklimiter"))->setChildValue(S("powerthreshold"), 654.0);
    out0->child(S("peaklimiter"))->setChildValue(S("active"), true);

    Orv::applyToBasePreset(user.get(), base.get());

    for (int i = 0; i < 3; ++i) {
        for (const char *tag : {"gain", "delay", "mute"})
            QCOMPARE(base->value(at(input(i), tag)), user->value(at(input(i), tag)));
    }
    for (int j = 0; j < 2; ++j) {
        for (const char *tag : {"gain", "post-fir-delay", "mute", "phase-inversion"})
            QCOMPARE(base->value(at(output(j), tag)), user->value(at(output(j), tag)));
    }
    QCOMPARE(base->value(stereoLink(0)), QVariant(false));
    QCOMPARE(base->value(stereoLink(1)), QVariant(true));

    // User EQ k goes to the k-th special EQ of the channel; others stay.
    const struct
    {
        // On input 0 the special EQs of the base are 1 and 3, so user eq[0] goes to eq[1] and user
        // eq[1] to eq[3]. Where the first EQs are special, as on output 1, both indexes agree.
        TreeItemAddress user;
        TreeItemAddress base;
    } eqPairs[] = {{at(input(0), "eq[0]"), at(input(0), "eq[1]")},
                   {at(input(0), "eq[1]"), at(input(0), "eq[3]")},
                   {at(input(2), "eq[0]"), at(input(2), "eq[0]")},
                   {at(output(0), "eq[0]"), at(output(0), "eq[0]")},
                   {at(output(1), "eq[1]"), at(output(1), "eq[1]")}};
    for (const auto &pair : eqPairs) {
        for (const char *tag : {"eqtype", "frequency", "gain", "quality", "active"})
            QCOMPARE(eqValue(*base, pair.base, tag), eqValue(*user, pair.user, tag));
    }
    // The plain EQs of input 0 lie before and between the special ones, where an index copied
    // without mapping would hit them.
    for (const char *unchanged : {"eq[0]", "eq[2]"})
        QCOMPARE(eqValue(*base, at(input(0), unchanged), "frequency"), eqValue(*original, at(input(0), unchanged), "frequency"));
    QCOMPARE(eqValue(*base, at(output(0), "eq[1]"), "frequency"), eqValue(*original, at(output(0), "eq[1]"), "frequency"));

    const struct
    {
        // Filters follow the same rule. On output 0 filter[1] is plain and gets skipped, so user
        // filter[1] goes to filter[2]; on output 1 the sole user filter goes to filter[1].
        TreeItemAddress user;
        TreeItemAddress base;
    } filterPairs[] = {{at(output(0), "filter[0]"), at(output(0), "filter[0]")},
                       {at(output(0), "filter[1]"), at(output(0), "filter[2]")},
                       {at(output(1), "filter[0]"), at(output(1), "filter[1]")}};
    for (const auto &pair : filterPairs) {
        for (const char *tag : {"characteristic", "filtertype", "frequency", "order", "active"})
            QCOMPARE(eqValue(*base, pair.base, tag), eqValue(*user, pair.user, tag));
    }
    QCOMPARE(eqValue(*base, at(output(0), "filter[1]"), "frequency"), eqValue(*original, at(output(0), "filter[1]"), "frequency"));
    // The special filter keeps its reserved order.
    QCOMPARE(eqValue(*base, at(output(0), "filter[0]"), "max-order").toInt(), 4);

    // The limiter-configurable output takes amplifier values and its first band limiters.
    QCOMPARE(base->value(at(output(0), "impedance")).toDouble(), 6.0);
    QCOMPARE(base->value(at(output(0), "extgain")).toDouble(), 30.0);
    QCOMPARE(base->value(at(output(0), "maxw")).toDouble(), 800.0);
    QCOMPARE(base->value(at(output(0), "band-rmslimiter[0]/powerthreshold")).toDouble(), 321.0);
    QCOMPARE(base->value(at(output(0), "band-rmslimiter[0]/timeconstant")).toInt(), 9);
    QCOMPARE(base->value(at(output(0), "band-peaklimiter[0]/powerthreshold")).toDouble(), 654.0);
    QCOMPARE(base->value(at(output(0), "band-peaklimiter[0]/active")), QVariant(true));
    // The second bands and the other output's limiters and amplifier values stay.
    const TreeItemAddress untouched[] = {at(output(0), "band-rmslimiter[1]"), at(output(0), "band-peaklimiter[1]"),
                                         at(output(1), "band-rmslimiter[0]"), at(output(1), "band-peaklimiter[0]"),
                                         at(output(1), "impedance"),          at(output(1), "extgain"),
                                         at(output(1), "maxw")};
    // The whole subtree at the address is compared, so a stray write to any value in it is
    // noticed. For a single value such as the impedance the map has just that entry.
    for (const TreeItemAddress &address : untouched)
        QCOMPARE(treeValues(*base, nullptr, address), treeValues(*original, nullptr, address));
}

void TestUserPresetSync::restoreDefaultValues()
{
    const std::unique_ptr<DevicePreset> base = basePreset();
    // A clone has the structure the user preset was shaped after, so the special elements line up.
    // Its values are then changed, which shows that they are taken from here and not from the
    // base.
    std::unique_ptr<DevicePreset> defaults(base->clone());
    defaults->setName(S("Defaults"));
    std::unique_ptr<DevicePreset> user = userPresetFor(*base);
    // Both links start on, which makes this a trap: if the inputs were written with the links
    // active, the -12 for input 1 would also replace the -10 of input 0.
    user->setValues({stereoLink(0), stereoLink(1)}, true);

    for (int i = 0; i < 3; ++i) {
        // Gains of -10, -12 and -14, with input 2 alone muted, so that neighbours always differ.
        defaults->setValue(at(input(i), "gain"), -10.0 - 2 * i);
        defaults->setValue(at(input(i), "mute"), i == 2);
    }
    // The two links get opposite states, which tells a restored state from links that are simply
    // left on or off.
    defaults->setValue(stereoLink(0), true);
    defaults->setValue(stereoLink(1), false);
    defaults->setValue(at(output(1), "gain"), -7.5);
    defaults->setValue(at(output(0), "maxw"), 1234.0);
    defaults->setValue(at(output(0), "band-rmslimiter[0]/powerthreshold"), 111.0);
    defaults->setValue(at(output(0), "band-peaklimiter[0]/powerthreshold"), 222.0);
    // The second band gets a value of its own. The user preset's single peak limiter must end up
    // with 222 from the first band and not with this 333.
    defaults->setValue(at(output(0), "band-peaklimiter[1]/powerthreshold"), 333.0);

    Orv::restoreDefaultValues(user.get(), defaults.get());

    // The links were off while the inputs were written: every input keeps its own value.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(user->value(at(input(i), "gain")).toDouble(), -10.0 - 2 * i);
        QCOMPARE(user->value(at(input(i), "mute")), QVariant(i == 2));
    }
    QCOMPARE(user->value(stereoLink(0)), QVariant(true));
    QCOMPARE(user->value(stereoLink(1)), QVariant(false));
    QCOMPARE(user->value(at(output(1), "gain")).toDouble(), -7.5);
    QCOMPARE(user->value(at(output(0), "maxw")).toDouble(), 1234.0);
    QCOMPARE(user->value(at(output(0), "rmslimiter[0]/powerthreshold")).toDouble(), 111.0);
    QCOMPARE(user->value(at(output(0), "peaklimiter[0]/powerthreshold")).toDouble(), 222.0);
    for (const char *tag : {"eqtype", "frequency", "gain", "quality", "active"}) {
        // The mapping of applyToBasePreset in the opposite direction: the second special EQ of
        // input 0 is eq[3], and it returns to user eq[1].
        QCOMPARE(eqValue(*user, at(input(0), "eq[1]"), tag), eqValue(*defaults, at(input(0), "eq[3]"), tag));
        QCOMPARE(eqValue(*user, at(output(1), "eq[1]"), tag), eqValue(*defaults, at(output(1), "eq[1]"), tag));
    }
    // Skips the plain filter[1] of output 0 on the way back as well.
    for (const char *tag : {"characteristic", "filtertype", "frequency", "order", "active"})
        QCOMPARE(eqValue(*user, at(output(0), "filter[1]"), tag), eqValue(*defaults, at(output(0), "filter[2]"), tag));
}

void TestUserPresetSync::presetReference_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("slot");
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("seventh") << 7 << 7;
    QTest::newRow("highest") << 255 << 255;
    // The slot has 8 bits: 300 - 256 = 44. The row before it, 255, is the last index that is kept
    // as it is.
    QTest::newRow("low 8 bits") << 300 << 44;
}

void TestUserPresetSync::presetReference()
{
    QFETCH(int, index);
    QFETCH(int, slot);
    std::unique_ptr<DevicePreset> user(m_registry->createPreset(UserType));
    Orv::setPresetReference(user.get(), S("Main Hall"), index);
    // The name of the base preset is kept in the user preset's own tree, so it can be read without
    // a context or a base preset.
    QCOMPARE(user->value(TreeItemAddress{S("device"), S("base"), S("name")}).toString(), S("Main Hall"));
    const PresetPosition position = Orv::basePresetReference(user.get());
    QCOMPARE(int(position.slot), slot);
    QVERIFY(!position.flag);
}

// Rows name one difference at a time. With the link off the answer is false whatever the values
// are, and with the link on the inputs count as equal when they differ by less than a step or only
// in surplus EQs that are inactive.
void TestUserPresetSync::linkedInputsDiffer_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("path");  // written on input 1 ("" for nothing)
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("extraEqs"); // EQs that input 1 has beyond input 0's two
    QTest::addColumn<bool>("extraActive");
    QTest::addColumn<bool>("differ");

    QTest::newRow("equal") << true << QString() << QVariant() << 0 << false << false;
    QTest::newRow("not linked") << false << S("gain") << QVariant(5.0) << 0 << false << false;
    QTest::newRow("gain") << true << S("gain") << QVariant(5.0) << 0 << false << true;
    // The other input has a gain of 1.0. The 0.04 between them is too small to count as a
    // difference.
    QTest::newRow("gain below one step") << true << S("gain") << QVariant(1.04) << 0 << false << false;
    QTest::newRow("mute") << true << S("mute") << QVariant(true) << 0 << false << true;
    QTest::newRow("delay") << true << S("delay") << QVariant(3) << 0 << false << true;
    QTest::newRow("shared EQ frequency") << true << S("eq[1]/frequency") << QVariant(1001.0) << 0 << false << true;
    QTest::newRow("shared EQ type") << true << S("eq[0]/eqtype") << QVariant(S("Bell")) << 0 << false << true;
    QTest::newRow("inactive surplus EQs") << true << QString() << QVariant() << 2 << false << false;
    QTest::newRow("an active surplus EQ") << true << QString() << QVariant() << 2 << true << true;
}

void TestUserPresetSync::linkedInputsDiffer()
{
    QFETCH(bool, linked);
    QFETCH(QString, path);
    QFETCH(QVariant, value);
    QFETCH(int, extraEqs);
    QFETCH(bool, extraActive);
    QFETCH(bool, differ);

    std::unique_ptr<DevicePreset> user = makePreset(*m_registry, UserType, 3, 1);
    // Link 1 joins inputs 1 and 2, which are the pair under test. Link 0 stays off.
    user->setChildCount(deviceAddress(), S("stereo-link"), 2);
    user->setValues({stereoLink(0), stereoLink(1)}, false);
    user->setValue(stereoLink(1), linked);
    // Gives the pair the same gain, so that a row without a path starts from equal inputs.
    user->setValues({at(input(1), "gain"), at(input(2), "gain")}, 1.0);
    user->item(input(1))->setChildCount(S("eq"), 2);
    // The surplus goes to input 2. With two extra EQs it has four, against two on input 1.
    user->item(input(2))->setChildCount(S("eq"), 2 + extraEqs);
    // Touches the last of the four EQs, so the comparison must look at the whole surplus and not
    // stop at its first element.
    if (extraEqs)
        user->item(at(input(2), "eq[3]"))->setChildValue(S("active"), extraActive);
    // The value is set on the item itself. Set through the preset, it would travel over the link
    // to input 2 and the pair would be equal again.
    if (!path.isEmpty())
        user->item(at(input(1), path.toLatin1().constData()))->setValue(value);
    QCOMPARE(Orv::linkedInputsDiffer(user.get(), 1), differ);
    // Only the link's own pair is compared.
    QVERIFY(!Orv::linkedInputsDiffer(user.get(), 0));
}

void TestUserPresetSync::copyInputSettings_data()
{
    QTest::addColumn<int>("sourceEqs");
    QTest::addColumn<int>("targetEqs");
    QTest::newRow("source has more EQs") << 3 << 1;
    QTest::newRow("target has more EQs") << 1 << 3;
    QTest::newRow("as many EQs") << 2 << 2;
}

void TestUserPresetSync::copyInputSettings()
{
    QFETCH(int, sourceEqs);
    QFETCH(int, targetEqs);

    std::unique_ptr<DevicePreset> user = makePreset(*m_registry, UserType, 3, 1);
    user->setChildCount(deviceAddress(), S("stereo-link"), 2);
    // Both links are on, link 1 included, because the copy to input 1 must not pass on to input 2.
    user->setValues({stereoLink(0), stereoLink(1)}, true);
    user->item(input(0))->setChildCount(S("eq"), sourceEqs);
    user->item(input(1))->setChildCount(S("eq"), targetEqs);
    // Source EQs use 0, 2, 4 and target EQs 7, 9, 11. The source's are therefore all active and
    // the target's all inactive, and their frequencies, 100 to 300 against 450 to 650, never match
    // before the copy.
    for (int k = 0; k < sourceEqs; ++k)
        setEq(*user, at(input(0), "eq").withLastIndex(k), 2 * k);
    for (int k = 0; k < targetEqs; ++k)
        setEq(*user, at(input(1), "eq").withLastIndex(k), 7 + 2 * k);
    user->item(input(0))->setChildValue(S("gain"), -12.0);
    user->item(input(0))->setChildValue(S("delay"), 40);
    user->item(input(0))->setChildValue(S("mute"), true);
    // Remembered before the copy; input 2 must still have this gain afterwards.
    const double thirdGain = user->value(at(input(2), "gain")).toDouble();

    Orv::copyInputSettings(user.get(), 0, 1);
    QCOMPARE(user->value(at(input(1), "gain")).toDouble(), -12.0);
    QCOMPARE(user->value(at(input(1), "delay")).toInt(), 40);
    QCOMPARE(user->value(at(input(1), "mute")), QVariant(true));
    // Written without rules: the link to input 2 does not carry the copy on.
    QCOMPARE(user->value(at(input(2), "gain")).toDouble(), thirdGain);
    // EQs are paired by index as far as both inputs have them. With 3 and 1 that is eq[0] alone.
    const int shared = qMin(sourceEqs, targetEqs);
    for (int k = 0; k < shared; ++k) {
        for (const char *tag : {"eqtype", "frequency", "gain", "quality"})
            QCOMPARE(eqValue(*user, at(input(1), "eq").withLastIndex(k), tag),
                     eqValue(*user, at(input(0), "eq").withLastIndex(k), tag));
    }
    // The surplus EQs must be off on whichever input has more. With three source EQs and one
    // target EQ this concerns the source: its eq[1] and eq[2] were active and the copy switches
    // them off.
    const TreeItemAddress longer = sourceEqs > targetEqs ? input(0) : input(1);
    for (int k = shared; k < qMax(sourceEqs, targetEqs); ++k)
        QCOMPARE(eqValue(*user, longer.subAddress(S("eq"), k), "active"), QVariant(false));
    // Ties the two functions together: with link 0 on, the inputs must count as equal after a
    // copy, also when their EQ counts differ.
    QVERIFY(!Orv::linkedInputsDiffer(user.get(), 0));
}

void TestUserPresetSync::resetEqToBasePreset()
{
    const std::unique_ptr<DevicePreset> base = basePreset();
    std::unique_ptr<DevicePreset> user = userPresetFor(*base);
    // All user EQs get the same number, 30, whose frequency of 1600 is not found in the base. An
    // EQ that was reset is then easy to tell from one that was not.
    for (const TreeItemAddress &eq : user->expandAddresses({TreeItemAddress{S("device"), S("input"), -1, S("eq"), -1},
                                                            TreeItemAddress{S("device"), S("output"), -1, S("eq"), -1}}))
        setEq(*user, eq, 30);

    // User eq[1] on input 0 stands for the second special EQ of the base channel, eq[3].
    Orv::resetEqToBasePreset(user.get(), base.get(), at(input(0), "eq[1]"));
    for (const char *tag : {"eqtype", "frequency", "gain", "quality", "active"})
        QCOMPARE(eqValue(*user, at(input(0), "eq[1]"), tag), eqValue(*base, at(input(0), "eq[3]"), tag));
    // The neighbouring EQ still has its 1600, so the reset is limited to the address given.
    QCOMPARE(eqValue(*user, at(input(0), "eq[0]"), "frequency").toDouble(), 100.0 + 50.0 * 30);

    Orv::resetEqToBasePreset(user.get(), base.get(), at(output(1), "eq[0]"));
    QCOMPARE(eqValue(*user, at(output(1), "eq[0]"), "frequency"), eqValue(*base, at(output(1), "eq[0]"), "frequency"));

    // An EQ beyond the base channel's special EQs keeps its values.
    user->item(input(0))->setChildCount(S("eq"), 3);
    setEq(*user, at(input(0), "eq[2]"), 31);
    // Covers the whole device, so the two calls below must leave everything alone and not just the
    // EQ they name.
    const QMap<QString, QVariant> before = treeValues(*user);
    Orv::resetEqToBasePreset(user.get(), base.get(), at(input(0), "eq[2]"));
    // Input 1 has no EQs in either preset. An address that leads nowhere must be ignored without
    // an exception.
    Orv::resetEqToBasePreset(user.get(), base.get(), at(input(1), "eq[0]"));
    QCOMPARE(treeValues(*user), before);
}

// The slots of a channel are counted from 0. The user EQs come first, then the special filters in
// order, each taking half its max-order in slots. With two EQs and max-orders 2 and 4, the EQs
// have slots 0 and 1, the first filter slot 2 and the second slots 3 and 4.
void TestUserPresetSync::filterEqSlots_data()
{
    QTest::addColumn<QVector<BaseFilter>>("baseFilters");
    QTest::addColumn<int>("userEqs");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QVector<int>>("expected");

    const QVector<BaseFilter> twoAndFour = {{true, 2}, {true, 4}};
    QTest::newRow("second filter after two EQs") << twoAndFour << 2 << 1 << QVector<int>{3, 4};
    QTest::newRow("first filter after two EQs") << twoAndFour << 2 << 0 << QVector<int>{2};
    QTest::newRow("no EQs") << twoAndFour << 0 << 1 << QVector<int>{1, 2};
    // The plain filter takes no slots and does not count in the user preset's numbering, so the
    // result is the same as without it.
    QTest::newRow("a plain filter between")
        << QVector<BaseFilter>{{true, 2}, {false, 10}, {true, 4}} << 2 << 1 << QVector<int>{3, 4};
    QTest::newRow("max-order 10") << QVector<BaseFilter>{{true, 10}} << 1 << 0 << QVector<int>{1, 2, 3, 4, 5};
    // The base has two special filters, so index 2 has no partner and gets an empty list.
    QTest::newRow("beyond the special filters") << twoAndFour << 2 << 2 << QVector<int>{};
}

void TestUserPresetSync::filterEqSlots()
{
    QFETCH(QVector<BaseFilter>, baseFilters);
    QFETCH(int, userEqs);
    QFETCH(int, filter);
    QFETCH(QVector<int>, expected);

    // Output 1 is used so that reading the filters of output 0 by mistake would give a wrong
    // result.
    std::unique_ptr<DevicePreset> base = makePreset(*m_registry, AmplifierType, 1, 2);
    setBaseFilters(*base, 1, baseFilters);
    // Shaped while the base is still held here; a few lines down it moves into the context and the
    // local pointer is empty.
    std::unique_ptr<DevicePreset> user = userPresetFor(*base);
    // The base has no special EQs on this output, so the number of EQs before the filters is set
    // by hand.
    user->item(output(1))->setChildCount(S("eq"), userEqs);
    UserPresetContext context;
    user->setContext(&context);
    context.setBasePreset(std::move(base));
    QCOMPARE(Orv::filterEqSlots(user.get(), at(output(1), "filter").withLastIndex(filter)), expected);
}

void TestUserPresetSync::filterEqSlotsWithoutBasePreset()
{
    const std::unique_ptr<DevicePreset> base = basePreset();
    std::unique_ptr<DevicePreset> user = userPresetFor(*base);
    // The user preset was shaped after a base but has no context, and the slots cannot be worked
    // out from its own tree because max-order is read from the base.
    QVERIFY(Orv::filterEqSlots(user.get(), at(output(0), "filter[0]")).isEmpty());
    UserPresetContext context;
    user->setContext(&context);
    // The second way to have no base preset: a context is set but still empty. The result must be
    // the same empty list.
    QVERIFY(Orv::filterEqSlots(user.get(), at(output(0), "filter[0]")).isEmpty());
}

// The controller's path: follow a base preset, edit, store the image; the
// device's path: read the image and apply it to the base preset.
void TestUserPresetSync::imageRoundTrip()
{
    std::unique_ptr<DevicePreset> base = basePreset();
    // The base moves into the context further down. This copy plays the preset stored on the
    // device and is also the reference for untouched values.
    const std::unique_ptr<DevicePreset> stored(base->clone());
    UserPresetContext context;
    std::unique_ptr<DevicePreset> user(m_registry->createPreset(UserType));
    user->setContext(&context);
    // The index 5 is looked for twice later, in the decoded header and in the preset read back.
    Orv::setPresetReference(user.get(), base->name(), 5);
    // The order matters: the structure has to exist before values can be restored into it, and
    // both calls need the base before it is moved into the context.
    Orv::adaptStructureToBasePreset(user.get(), base.get());
    Orv::restoreDefaultValues(user.get(), base.get());
    context.setBasePreset(std::move(base));
    user->setName(S("Evening"));
    // The edits follow the restore, which would otherwise overwrite them. Input gain, filter
    // frequency, filter state and limiter threshold are each checked again on the device side at
    // the end.
    user->setValue(at(input(1), "gain"), -20.5);
    user->setValue(at(output(0), "filter[1]/frequency"), 2500.0);
    user->setValue(at(output(1), "filter[0]/active"), false);
    user->setValue(at(output(0), "rmslimiter[0]/powerthreshold"), 450.0);

    // The registry hands out a plain pointer and keeps the converter; it is not deleted here.
    BinaryConverter *converter = m_registry->binaryConverter();
    const QByteArray image = converter->toBinary(*user);

    // The independent decoder accepts the image.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(S("user.bin"));
    {
        // The inner block closes the file, so that all bytes are written before another process
        // opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(image), qint64(image.size()));
    }
    // Without a Python interpreter at the configured path this part is left out, and the checks of
    // the program's own reading below still run.
    if (QFile::exists(S(SORVANE_PYTHON3))) {
        QProcess python;
        python.start(S(SORVANE_PYTHON3),
                     {S(SORVANE_SOURCE_DIR "/tests/libquennet/binary/data/orvimage.py"), S("decode"), path});
        // Waits up to a minute. A decoder that hangs fails the test instead of blocking it.
        QVERIFY(python.waitForFinished(60000));
        // A non-zero exit code means the decoder rejected the image. Its error output becomes the
        // failure message.
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QJsonObject doc = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QCOMPARE(doc.value(S("header")).toObject().value(S("basePresetIndex")).toInt(), 5);
        const QJsonArray outputs = doc.value(S("outputs")).toArray();
        // Sections of the base preset's special filters: max-order 4 and 2 on
        // output 0 (2 + 1 records), 6 on output 1 (3 records, inactive).
        const int expected[] = {3, 3};
        for (int j = 0; j < 2; ++j) {
            int sections = 0;
            // The comparison adds 1 for a record of kind "section" and 0 for any other, so the
            // records of ordinary EQs are not counted.
            for (const QJsonValue &eq : outputs.at(j).toObject().value(S("eqs")).toArray())
                sections += eq.toObject().value(S("kind")).toString() == S("section");
            QCOMPARE(sections, expected[j]);
        }
    }

    const std::unique_ptr<DevicePreset> back = converter->toPreset(image);
    QCOMPARE(back->presetTypeId(), UserType);
    QCOMPARE(back->description(), user->description());
    QCOMPARE(Orv::basePresetReference(back.get()).slot, quint8(5));
    // Every value comes back, except the output's "active" flag and the base
    // preset's name, which the image does not carry, and the amplifier values
    // and limiters that every output gets on reading.
    const auto skip = [](const TreeItem *item) {
        // The root of the tree has no parent and gets an empty tag here, so it is never skipped.
        const QString parent = item->parentItem() ? item->parentItem()->xmlTag() : QString();
        return (item->xmlTag() == QLatin1String("active") && parent == QLatin1String("output"))
               || (item->xmlTag() == QLatin1String("name") && parent == QLatin1String("base"));
    };
    // Output 1 is not limiter-configurable, so the edited user preset has none of these children
    // there. They are taken out of the copy before the trees are compared; output 0 has them on
    // both sides.
    back->item(output(1))->removeChildren(S("peaklimiter"));
    back->item(output(1))->removeChildren(S("rmslimiter"));
    for (const char *tag : {"impedance", "maxw", "extgain"})
        back->item(output(1))->removeChildren(S(tag));
    // Both trees are walked with the same filter. An element missing on either side shows up as a
    // missing address, so structure is compared along with the values.
    QCOMPARE(treeValues(*back, skip), treeValues(*user, skip));

    // A device applies the recalled user preset to its stored base preset.
    std::unique_ptr<DevicePreset> running(stored->clone());
    Orv::applyToBasePreset(back.get(), running.get());
    QCOMPARE(running->value(at(input(1), "gain")).toDouble(), -20.5);
    // User filter[1] of output 0 was edited, and it belongs to filter[2] of the base because
    // filter[1] is plain there. In the same way user filter[0] of output 1 switches off filter[1]
    // in the next check.
    QCOMPARE(running->value(at(output(0), "filter[2]/frequency")).toDouble(), 2500.0);
    QCOMPARE(running->value(at(output(1), "filter[1]/active")), QVariant(false));
    QCOMPARE(running->value(at(output(0), "band-rmslimiter[0]/powerthreshold")).toDouble(), 450.0);
    // This filter is special but was not edited. Its frequency went from the base to the user
    // preset, through the image and back, and must come out unchanged.
    QCOMPARE(running->value(at(output(0), "filter[0]/frequency")), stored->value(at(output(0), "filter[0]/frequency")));
}

// As in the other test program, a QCoreApplication is enough, and the moc output has to be
// included after the class.
QTEST_GUILESS_MAIN(TestUserPresetSync)
#include "tst_userpresetsync.moc"
