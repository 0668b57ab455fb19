/*
 * Checks how an element description judges and converts values: cleanData() prepares a value for
 * storing, isLegalValue() tests it against type, range and value list, and
 * binaryValueFromVariant() and variantFromBinaryValue() map it to and from an integer. For numbers
 * that integer is value * factor + offset, rounded and limited to the int range; for enums it is
 * the position in the value list. Two helpers build a fresh enum or number description on each
 * call, so settings do not leak between rows. Further tests cover defaults, parent and child
 * links, and float vectors in a QVariant.
 */
#include "floatvector.h"
#include "treeitemdescription.h"
#include "zevexception.h"

#include <QSequentialIterable>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

std::unique_ptr<TreeItemDescription> enumDescription()
{
    auto d = std::make_unique<TreeItemDescription>(QStringLiteral("Choice"), QStringLiteral("choice"),
                                                   TreeItemDescription::EnumType);
    // Alpha has position 0 and Beta 1. The second argument maps an alternative spelling to a
    // position, so alpha-old stands for Alpha.
    d->setValueList({QStringLiteral("Alpha"), QStringLiteral("Beta")}, {{QStringLiteral("alpha-old"), 0}});
    return d;
}

std::unique_ptr<TreeItemDescription> numberDescription(int type, double factor, double offset)
{
    auto d = std::make_unique<TreeItemDescription>(QStringLiteral("Number"), QStringLiteral("number"), type);
    d->setTransformFactor(factor);
    d->setTransformOffset(offset);
    return d;
}

} // namespace

class TestTreeItemDescription : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void cleanEnum_data();
    void cleanEnum();
    void cleanText();
    void cleanKeepsOtherTypes();
    void binaryFromEnum_data();
    void binaryFromEnum();
    void enumFromBinary_data();
    void enumFromBinary();
    void binaryFromNumber_data();
    void binaryFromNumber();
    void numberFromBinary_data();
    void numberFromBinary();
    void roundTripThroughBinary_data();
    void roundTripThroughBinary();
    void legality_data();
    void legality();
    void childRules();
    void floatVector();
};

void TestTreeItemDescription::defaults()
{
    const TreeItemDescription d(QStringLiteral("Samplerate"), QStringLiteral("samplerate"), QMetaType::Int);
    QCOMPARE(d.name(), QStringLiteral("Samplerate"));
    QCOMPARE(d.xmlTag(), QStringLiteral("samplerate"));
    QCOMPARE(d.type(), int(QMetaType::Int));
    // The default range spans all finite doubles. The lower end is the negative of the upper one,
    // not the tiny positive number that numeric_limits<double>::min() returns.
    QCOMPARE(d.min(), -1.7976931348623157e308);
    QCOMPARE(d.max(), 1.7976931348623157e308);
    QCOMPARE(d.transformFactor(), 1.0);
    QCOMPARE(d.transformOffset(), 0.0);
    // An int element starts without a default value, whereas a FloatVector element starts with an
    // empty vector, see floatVector().
    QVERIFY(!d.defaultValue().isValid());
    QVERIFY(!d.hasValueList());
    QVERIFY(d.unit().isEmpty());
    QVERIFY(d.childRules().isEmpty());
}

void TestTreeItemDescription::cleanEnum_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("cleaned"); // invalid: IllegalItemData expected

    QTest::newRow("entry") << QVariant(QStringLiteral("Beta")) << QVariant(QStringLiteral("Beta"));
    QTest::newRow("alternative") << QVariant(QStringLiteral("alpha-old")) << QVariant(QStringLiteral("Alpha"));
    QTest::newRow("unknown") << QVariant(QStringLiteral("Gamma")) << QVariant();
    // cleanData() compares letter case exactly, but binaryValueFromVariant() ignores it: "alpha"
    // is refused here, while "ALPHA" gives 0 there.
    QTest::newRow("letter case differs") << QVariant(QStringLiteral("alpha")) << QVariant();
    QTest::newRow("invalid value") << QVariant() << QVariant();
}

void TestTreeItemDescription::cleanEnum()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, cleaned);
    const auto d = enumDescription();
    if (!cleaned.isValid()) {
        // An invalid expected value marks a row that must throw. Without the return, the call
        // below would throw again, this time out of the test.
        QVERIFY_EXCEPTION_THROWN(d->cleanData(value), IllegalItemData);
        return;
    }
    QCOMPARE(d->cleanData(value), cleaned);
}

void TestTreeItemDescription::cleanText()
{
    const TreeItemDescription d(QStringLiteral("Name"), QStringLiteral("name"), QMetaType::QString);
    QCOMPARE(d.cleanData(QStringLiteral("a\tb\nc\u0085d\u007f")), QVariant(QStringLiteral("a?b?c?d?")));
    QCOMPARE(d.cleanData(QStringLiteral("Bühne 1")), QVariant(QStringLiteral("Bühne 1")));
    const QVariant fromInt = d.cleanData(12);
    // The type is checked separately because comparing variants may convert between number and
    // text.
    QCOMPARE(fromInt.userType(), int(QMetaType::QString));
    QCOMPARE(fromInt.toString(), QStringLiteral("12"));

    try {
        enumDescription()->cleanData(QStringLiteral("Gamma"));
        QFAIL("no IllegalItemData");
    } catch (const IllegalItemData &e) {
        // The message carries the refused value, its type name and the tag. It is compared letter
        // for letter, so a change of wording must be made here too.
        QCOMPARE(QByteArray(e.what()), QByteArray("Illega data Gamma (QString) for item of tag choice."));
    }
}

void TestTreeItemDescription::cleanKeepsOtherTypes()
{
    // No type conversion and no range enforcement when storing.
    auto d = numberDescription(QMetaType::Int, 1, 0);
    d->setMax(10);
    // 25.5 is neither an int nor within the maximum of 10, yet it comes back as the same double.
    // Range checks belong to isLegalValue().
    const QVariant cleaned = d->cleanData(25.5);
    QCOMPARE(cleaned.userType(), int(QMetaType::Double));
    QCOMPARE(cleaned.toDouble(), 25.5);

    // An "int" element with a value list keeps an int that is in the list.
    TreeItemDescription rates(QStringLiteral("Rate"), QStringLiteral("rate"), QMetaType::Int);
    // The list holds texts, but the int 48000 finds its entry and is not turned into the text.
    // 96000 has no entry and throws.
    rates.setValueList({QStringLiteral("44100"), QStringLiteral("48000")});
    QCOMPARE(rates.cleanData(48000).userType(), int(QMetaType::Int));
    QVERIFY_EXCEPTION_THROWN(rates.cleanData(96000), IllegalItemData);
}

void TestTreeItemDescription::binaryFromEnum_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("binary");

    QTest::newRow("first") << QVariant(QStringLiteral("Alpha")) << 0;
    QTest::newRow("second") << QVariant(QStringLiteral("Beta")) << 1;
    QTest::newRow("letter case ignored") << QVariant(QStringLiteral("ALPHA")) << 0;
    // A miss gives the list size, one past the last position, and does not throw.
    // variantFromBinaryValue() answers that number with an invalid variant, so a miss stays
    // visible on the way back.
    QTest::newRow("unknown gives list size") << QVariant(QStringLiteral("Gamma")) << 2;
    QTest::newRow("invalid gives list size") << QVariant() << 2;
}

void TestTreeItemDescription::binaryFromEnum()
{
    QFETCH(QVariant, value);
    // QTEST needs the same type as the column, hence the cast to int.
    QTEST(int(enumDescription()->binaryValueFromVariant(value)), "binary");
}

void TestTreeItemDescription::enumFromBinary_data()
{
    QTest::addColumn<int>("binary");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("0") << 0 << QVariant(QStringLiteral("Alpha"));
    QTest::newRow("1") << 1 << QVariant(QStringLiteral("Beta"));
    QTest::newRow("list size") << 2 << QVariant();
    QTest::newRow("negative") << -1 << QVariant();
}

void TestTreeItemDescription::enumFromBinary()
{
    QFETCH(int, binary);
    QFETCH(QVariant, value);
    // The message must be announced before the call that logs it. This is also a check, since Qt
    // Test fails the row if no matching critical message arrives.
    if (!value.isValid())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("binaryValue.*not in list for.*choice")));
    const QVariant result = enumDescription()->variantFromBinaryValue(binary);
    QCOMPARE(result.isValid(), value.isValid());
    QCOMPARE(result, value);
}

void TestTreeItemDescription::binaryFromNumber_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("binary");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("bool true") << int(QMetaType::Bool) << 1.0 << 0.0 << QVariant(true) << 1;
    QTest::newRow("bool false") << int(QMetaType::Bool) << 1.0 << 0.0 << QVariant(false) << 0;
    QTest::newRow("half up positive") << int(QMetaType::Int) << 1.0 << 0.0 << QVariant(2.5) << 3;
    // Halves go towards plus infinity, not away from zero: -2.5 gives -2, where std::round() would
    // give -3.
    QTest::newRow("half up negative") << int(QMetaType::Int) << 1.0 << 0.0 << QVariant(-2.5) << -2;
    QTest::newRow("below half negative") << int(QMetaType::Int) << 1.0 << 0.0 << QVariant(-2.6) << -3;
    // Guards against rounding by floor(x + 0.5): in double arithmetic this value plus 0.5 is
    // exactly 1.0, which would give 1.
    QTest::newRow("just below half") << int(QMetaType::Double) << 1.0 << 0.0 << QVariant(0.49999999999999994) << 0;
    // -3.25 * 10 + 800 = 767.5, and the half goes up to 768.
    QTest::newRow("encoder step") << int(QMetaType::Double) << 10.0 << 800.0 << QVariant(-3.25) << 768;
    QTest::newRow("text number") << int(QMetaType::Double) << 10.0 << 0.0 << QVariant(QStringLiteral("1.5")) << 15;
    QTest::newRow("int max edge") << int(QMetaType::Int) << 1.0 << 0.0 << QVariant(2147483647.0) << 2147483647;
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit into an int, so
    // its negation would not be an int literal.
    QTest::newRow("int min edge") << int(QMetaType::Int) << 1.0 << 0.0 << QVariant(-2147483648.0) << int(-2147483647 - 1);
    // 1e9 * 1000 = 1e12 has to be limited while still a double, because converting an out-of-range
    // double to int is undefined in C++.
    QTest::newRow("too big saturates") << int(QMetaType::Double) << 1000.0 << 0.0 << QVariant(1e9) << 2147483647;
    QTest::newRow("too small saturates") << int(QMetaType::Double) << 1.0 << 0.0 << QVariant(-1e300) << int(-2147483647 - 1);
    QTest::newRow("plus infinity saturates") << int(QMetaType::Double) << 1.0 << 0.0 << QVariant(inf) << 2147483647;
    QTest::newRow("minus infinity saturates") << int(QMetaType::Double) << 1.0 << 0.0 << QVariant(-inf) << int(-2147483647 - 1);
    // NaN is neither below nor above a limit, so clamping by comparison does not catch it. The
    // expected answer is a plain 0.
    QTest::newRow("nan gives zero") << int(QMetaType::Double) << 1.0 << 0.0
                                    << QVariant(std::numeric_limits<double>::quiet_NaN()) << 0;
}

void TestTreeItemDescription::binaryFromNumber()
{
    QFETCH(int, type);
    QFETCH(double, factor);
    QFETCH(double, offset);
    QFETCH(QVariant, value);
    QTEST(int(numberDescription(type, factor, offset)->binaryValueFromVariant(value)), "binary");
}

void TestTreeItemDescription::numberFromBinary_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("binary");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("bool nonzero") << int(QMetaType::Bool) << 1.0 << 0.0 << 5 << QVariant(true);
    QTest::newRow("bool zero") << int(QMetaType::Bool) << 1.0 << 0.0 << 0 << QVariant(false);
    // Even an int element yields a double, so callers must not expect the type of the description
    // here.
    QTest::newRow("int gives double") << int(QMetaType::Int) << 1.0 << 0.0 << 7 << QVariant(7.0);
    // (768 - 800) / 10 = -3.2. The forward table turns -3.25 into the same 768, so going from
    // value to integer and back can lose what lies between two steps.
    QTest::newRow("encoder step") << int(QMetaType::Double) << 10.0 << 800.0 << 768 << QVariant(-3.2);
}

void TestTreeItemDescription::numberFromBinary()
{
    QFETCH(int, type);
    QFETCH(double, factor);
    QFETCH(double, offset);
    QFETCH(int, binary);
    QFETCH(QVariant, value);
    const QVariant result = numberDescription(type, factor, offset)->variantFromBinaryValue(binary);
    // Variants holding int 7 and double 7.0 compare equal, so the type needs a check of its own.
    QCOMPARE(result.userType(), value.userType());
    QCOMPARE(result, value);
}

void TestTreeItemDescription::roundTripThroughBinary_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("binary");

    QTest::newRow("gain tenths") << 10.0 << 800.0 << 1000;
    QTest::newRow("delay samples") << 48.0 << 0.0 << 4799;
    QTest::newRow("offset 1200 negative") << 100.0 << 1200.0 << -5;
    // 7 / 3 has no exact double, nor has 4799 / 48 in the delay row. Rounding to the nearest
    // integer on the way back absorbs the error; truncation could end one too low.
    QTest::newRow("thirds") << 3.0 << 0.0 << 7;
}

void TestTreeItemDescription::roundTripThroughBinary()
{
    // Every image integer must come back unchanged after a trip through the value.
    QFETCH(double, factor);
    QFETCH(double, offset);
    QFETCH(int, binary);
    const auto d = numberDescription(QMetaType::Double, factor, offset);
    QCOMPARE(int(d->binaryValueFromVariant(d->variantFromBinaryValue(binary))), binary);
}

void TestTreeItemDescription::legality_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("legal");

    // legality() sets the range 0 to 10 for each row. Both ends belong to it: 10.0 passes here and
    // 0 passes in the rows whose text reads 0.
    QTest::newRow("upper edge") << int(QMetaType::Double) << QVariant(10.0) << true;
    QTest::newRow("above") << int(QMetaType::Double) << QVariant(10.0001) << false;
    QTest::newRow("below") << int(QMetaType::Int) << QVariant(-1) << false;
    // NaN compares neither below 0 nor above 10, so the range does not refuse it.
    QTest::newRow("nan passes") << int(QMetaType::Double) << QVariant(std::numeric_limits<double>::quiet_NaN()) << true;
    // QVariant can convert from text to int whatever the text says. "abc" then reads as 0, which
    // lies in the range.
    QTest::newRow("text converts to int, reads 0") << int(QMetaType::Int) << QVariant(QStringLiteral("abc")) << true;
    QTest::newRow("invalid value for int") << int(QMetaType::Int) << QVariant() << false;
    // A void element carries no data: the invalid variant is legal, while the 1.0 in the last row
    // is not.
    QTest::newRow("void null") << int(QMetaType::Void) << QVariant() << true;
    QTest::newRow("list entry for enum") << int(TreeItemDescription::EnumType) << QVariant(QStringLiteral("Beta")) << true;
    QTest::newRow("list case differs") << int(TreeItemDescription::EnumType) << QVariant(QStringLiteral("beta")) << false;
    QTest::newRow("float vector") << floatVectorMetaTypeId() << floatVectorToVariant({1.f, 2.f}) << true;
    // Numbers of another number type are judged by their value.
    QTest::newRow("bool in a double element") << int(QMetaType::Double) << QVariant(true) << true;
    // Judged as 20 and therefore too big. Converted to bool first, it would count as 1 and pass.
    QTest::newRow("double above in a bool element") << int(QMetaType::Bool) << QVariant(20.0) << false;
    QTest::newRow("int above in a double element") << int(QMetaType::Double) << QVariant(11) << false;
    QTest::newRow("double in an int element") << int(QMetaType::Int) << QVariant(2.5) << true;
    // Texts are held to the range by the number they read as (0 for none).
    QTest::newRow("text element, text reads 0") << int(QMetaType::QString) << QVariant(QStringLiteral("abc")) << true;
    QTest::newRow("text element, number above") << int(QMetaType::QString) << QVariant(QStringLiteral(" 12")) << false;
    QTest::newRow("text element, number below") << int(QMetaType::QString) << QVariant(QStringLiteral("-1")) << false;
    QTest::newRow("text element, double above") << int(QMetaType::QString) << QVariant(12.0) << false;
    // A variant holding a null QString is still valid and reads as 0. The QVariant() in the next
    // row holds nothing and is refused.
    QTest::newRow("text element, null text") << int(QMetaType::QString) << QVariant(QString()) << true;
    QTest::newRow("text element, invalid") << int(QMetaType::QString) << QVariant() << false;
    // 1 would be the position of Beta, but enum values are judged by the texts in the list, not by
    // position.
    QTest::newRow("number for enum") << int(TreeItemDescription::EnumType) << QVariant(1) << false;
    QTest::newRow("void holding a number") << int(QMetaType::Void) << QVariant(1.0) << false;
}

void TestTreeItemDescription::legality()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    TreeItemDescription d(QStringLiteral("X"), QStringLiteral("x"), type);
    d.setMin(0);
    d.setMax(10);
    // An int element can carry a value list too, as cleanKeepsOtherTypes() shows, so the list is
    // set for enum rows alone.
    if (type == TreeItemDescription::EnumType)
        d.setValueList({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    QTEST(d.isLegalValue(value), "legal");
}

void TestTreeItemDescription::childRules()
{
    TreeItemDescription device(QStringLiteral("Device"), QStringLiteral("device"), QMetaType::Void);
    TreeItemDescription output(QStringLiteral("Output"), QStringLiteral("output"), QMetaType::Void);
    TreeItemDescription other(QStringLiteral("Other"), QStringLiteral("other"), QMetaType::Void);
    // The element limits belong to the link, not to the child: the same output may occur 1 to 6
    // times under device and 0 to 1 times under other. addChild() gets addresses of stack objects,
    // so it must not take ownership of them.
    device.addChild(&output, 1, 6);
    other.addChild(&output, 0, 1);

    QVERIFY(device.allowsChild(QStringLiteral("output")));
    QVERIFY(!device.allowsChild(QStringLiteral("input")));
    QCOMPARE(device.childDescription(QStringLiteral("output")), &output);
    QCOMPARE(device.childDescription(QStringLiteral("input")), nullptr);
    const ChildRule rule = device.childRule(QStringLiteral("output"));
    QCOMPARE(rule.child, &output);
    QCOMPARE(rule.minElements, 1);
    QCOMPARE(rule.maxElements, 6);
    QCOMPARE(device.childRule(&output).maxElements, 6);
    // An unknown tag gives a rule with a null child and limits of 0, without an error, so callers
    // have to check child before using it.
    const ChildRule missing = device.childRule(QStringLiteral("input"));
    QCOMPARE(missing.child, nullptr);
    QCOMPARE(missing.minElements, 0);
    QCOMPARE(missing.maxElements, 0);
    // Parents are listed in the order of the addChild() calls. The outer parentheses keep the
    // macro from splitting its argument at the comma inside the braces.
    QCOMPARE(output.parents(), (QList<const TreeItemDescription *>{&device, &other}));
}

void TestTreeItemDescription::floatVector()
{
    // The lookup by name works only once FloatVector is registered under that name. Otherwise it
    // returns UnknownType and the next check fails.
    const TreeItemDescription fir(QStringLiteral("FIR"), QStringLiteral("fir"), QMetaType::type("FloatVector"));
    QCOMPARE(fir.type(), floatVectorMetaTypeId());
    const QVariant def = fir.defaultValue();
    QCOMPARE(def.userType(), floatVectorMetaTypeId());
    QVERIFY(def.canConvert<QVariantList>());
    QCOMPARE(def.value<QSequentialIterable>().size(), 0);

    const QVariant taps = floatVectorToVariant({0.5f, -0.25f});
    int n = 0;
    // The loop uses Qt's generic sequence access and does not name FloatVector. The counter proves
    // that it ran, since an empty sequence would skip the type check unnoticed.
    for (const QVariant &tap : taps.value<QSequentialIterable>()) {
        QCOMPARE(tap.userType(), int(QMetaType::Float));
        ++n;
    }
    QCOMPARE(n, 2);
    QCOMPARE(variantToFloatVector(taps), (FloatVector{0.5f, -0.25f}));
    // A generic list is converted element by element, so the int 1 and the double 2.5 both become
    // floats.
    QCOMPARE(variantToFloatVector(QVariantList{1, 2.5}), (FloatVector{1.f, 2.5f}));
    // A value that is no vector gives an empty one without an error, so the result alone does not
    // tell a failed conversion from an empty vector.
    QCOMPARE(variantToFloatVector(QVariant(QStringLiteral("no vector"))), FloatVector());
    QCOMPARE(variantToFloatVector(QVariant()), FloatVector());
}

QTEST_GUILESS_MAIN(TestTreeItemDescription)
#include "tst_treeitemdescription.moc"
