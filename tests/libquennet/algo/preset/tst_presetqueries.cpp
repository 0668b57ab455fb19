// Address builders and the boolean read over address patterns, on presets of
// the built-in ":/config" description.
#include "configpreset.h"
#include "devicepreset.h"
#include "floatvector.h"
#include "presetaddresses.h"
#include "presetboolvalues.h"
#include "treeitem.h"

#include <QtTest>

// The "expected" column of boolValues_data() has this type, and QtTest can only carry column types
// known to the meta-type system.
Q_DECLARE_METATYPE(QVector<bool>)

class TestPresetQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addresses_data();
    void addresses();
    void boolValues_data();
    void boolValues();

private:
    // Shared by all rows; each row makes its own preset, so edits of one row are not seen by the
    // next.
    std::unique_ptr<PresetDescription> m_description;
};

void TestPresetQueries::initTestCase()
{
    m_description = loadConfigDescription();
}

// "input" selects the builder to call, and "resolves" tells whether the preset has such an item.
// The two are independent: the builders do not check n, so an index out of range still gives a
// well-formed address.
void TestPresetQueries::addresses_data()
{
    QTest::addColumn<bool>("input");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("resolves");

    // The preset has 2 inputs and 3 outputs.
    QTest::newRow("first input") << true << 0 << "/device[0]/input[0]" << true;
    QTest::newRow("last input") << true << 1 << "/device[0]/input[1]" << true;
    QTest::newRow("input past the end") << true << 2 << "/device[0]/input[2]" << false;
    // In the patterns of boolValues_data() an index of -1 stands for every item, but as the
    // address of one item it resolves to nothing.
    QTest::newRow("negative input") << true << -1 << "/device[0]/input[-1]" << false;
    QTest::newRow("first output") << false << 0 << "/device[0]/output[0]" << true;
    QTest::newRow("last output") << false << 2 << "/device[0]/output[2]" << true;
    QTest::newRow("output past the description's maximum") << false << 6 << "/device[0]/output[6]" << false;
    QTest::newRow("negative output") << false << -3 << "/device[0]/output[-3]" << false;
}

void TestPresetQueries::addresses()
{
    QFETCH(bool, input);
    QFETCH(int, n);
    QFETCH(QString, text);
    QFETCH(bool, resolves);

    DevicePreset preset(m_description.get());
    // These counts have to agree with the rows of addresses_data(), whose "resolves" column
    // depends on them.
    preset.setChildCount(deviceAddress(), QStringLiteral("input"), 2);
    preset.setOutputCount(3);

    const TreeItemAddress address = input ? inputAddress(n) : outputAddress(n);
    QCOMPARE(address.toString(), text);
    // The text must also parse back to an equal address, so that builders and parser can be used
    // interchangeably.
    QCOMPARE(address, parseAddress(text));
    QCOMPARE(preset.hasItem(address), resolves);
    // The item is fetched only where hasItem() is expected to hold. Its tag shows that the address
    // leads to the right kind of item.
    if (resolves)
        QCOMPARE(preset.item(address)->xmlTag(), QString(input ? "input" : "output"));
}

void TestPresetQueries::boolValues_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QVector<bool>>("expected");

    // Edits: "address=value" written with DevicePreset::setValue (true and
    // false as bools, numbers as int or double, other text as text),
    // "address=taps" stores a FIR vector, "address#tag=n" sets a child count.
    // The preset starts with 3 outputs and the description's defaults.
    QTest::newRow("bools of every output")
        << QStringList{"/device[0]/output[1]/mute[0]=true"}
        << QStringList{"/device[0]/output[-1]/mute[0]"} << QVector<bool>{false, true, false};
    // Results are joined pattern by pattern. The first pattern gives true for output 2, the second
    // gives false, false, true for outputs 0 to 2. Output 2 is matched by both and appears twice.
    QTest::newRow("patterns keep their order")
        << QStringList{"/device[0]/output[2]/mute[0]=true"}
        << QStringList{"/device[0]/output[2]/mute[0]", "/device[0]/output[-1]/mute[0]"}
        << QVector<bool>{true, false, false, true};
    // The lock must be created before its "output-map" can be edited. Entry 1 is set to 0, while
    // entry 0 keeps its default, which is not zero.
    QTest::newRow("ints: zero is false, -1 true")
        << QStringList{"/device[0]#xover-lock=1", "/device[0]/xover-lock[0]/output-map[1]=0"}
        << QStringList{"/device[0]/xover-lock[0]/output-map[-1]"} << QVector<bool>{true, false};
    // QVariant rounds a double to the nearest integer before it compares with 0.
    QTest::newRow("doubles convert as QVariant rounds them")
        << QStringList{"/device[0]/output[0]/gain[0]=-3.5", "/device[0]/output[1]/gain[0]=0.6",
                       "/device[0]/output[2]/gain[0]=0.4"}
        << QStringList{"/device[0]/output[-1]/gain[0]"} << QVector<bool>{true, true, false};
    // The number of the position is converted, not its text, so the first entry of a value list
    // reads as false whatever it is called.
    QTest::newRow("enumerated: position 0 is false")
        << QStringList{"/device[0]/output[0]/crossover-fir[0]/characteristic[1]=0"}
        << QStringList{"/device[0]/output[0]/crossover-fir[0]/characteristic[-1]"}
        << QVector<bool>{true, false};
    // QVariant converts empty text, "0" and "false" to false and other text to true, so the
    // default name gives true.
    QTest::newRow("text converts as QVariant does")
        << QStringList{} << QStringList{"/device[0]/name[0]"} << QVector<bool>{true};
    QTest::newRow("text \"false\"")
        << QStringList{"/device[0]/name[0]=false"} << QStringList{"/device[0]/name[0]"} << QVector<bool>{false};
    // A value that cannot be converted still yields an entry, false, so the result keeps one entry
    // for each matched item.
    QTest::newRow("a FIR vector does not convert")
        << QStringList{"/device[0]/output[1]/fir[0]=taps"} << QStringList{"/device[0]/output[-1]/fir[0]"}
        << QVector<bool>{false, false, false};
    // Edits are applied in the order listed, so the count comes before the edit of lock 1.
    QTest::newRow("every crossover lock")
        << QStringList{"/device[0]#xover-lock=3", "/device[0]/xover-lock[1]/overlap-active[0]=true"}
        << QStringList{"/device[0]/xover-lock[-1]/overlap-active[0]"} << QVector<bool>{false, true, false};
    // A pattern that matches no item adds nothing to the result, not even a false. Callers
    // therefore cannot assume one entry for each pattern.
    QTest::newRow("no crossover lock selects nothing")
        << QStringList{} << QStringList{"/device[0]/xover-lock[-1]/overlap-active[0]"} << QVector<bool>{};
    QTest::newRow("index past the end selects nothing")
        << QStringList{} << QStringList{"/device[0]/output[3]/mute[0]"} << QVector<bool>{};
    QTest::newRow("no patterns") << QStringList{} << QStringList{} << QVector<bool>{};
}

// Applies the edits in order to a preset with 3 outputs, then compares the whole list, so the
// number and order of the results matter as well as their values.
void TestPresetQueries::boolValues()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, patterns);
    QFETCH(QVector<bool>, expected);

    DevicePreset preset(m_description.get());
    preset.setOutputCount(3);
    for (const QString &edit : edits) {
        if (edit.contains(QLatin1Char('#'))) {
            // "/device[0]#xover-lock=3" splits into the parent address, the tag and the count.
            const QStringList parts = edit.split(QRegularExpression(QStringLiteral("[#=]")));
            preset.setChildCount(parseAddress(parts.at(0)), parts.at(1), parts.at(2).toInt());
            // Checked at once, so that a count the preset does not accept fails here and not as a
            // puzzling list at the end.
            QCOMPARE(preset.childCount(parseAddress(parts.at(0)), parts.at(1)), parts.at(2).toInt());
            continue;
        }
        // The address is everything before the first "=", and the text is everything after it.
        const QString target = edit.section(QLatin1Char('='), 0, 0);
        const QString text = edit.section(QLatin1Char('='), 1);
        const TreeItemAddress address = parseAddress(target);
        if (text == QLatin1String("taps")) {
            // Goes directly to the item, since the text "taps" only stands for a vector and must
            // not be stored itself.
            QVERIFY(preset.item(address)->setValue(floatVectorToVariant(QVector<float>{0.5f, 1.0f})));
            continue;
        }
        QVariant value = text;
        bool isInt = false;
        bool isDouble = false;
        // "-3.5" fails as an int and parses as a double, but "0" parses as both. The int is
        // therefore tried first below, and text that is neither stays text.
        const int asInt = text.toInt(&isInt);
        const double asDouble = text.toDouble(&isDouble);
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            value = (text == QLatin1String("true"));
        else if (isInt)
            value = asInt;
        else if (isDouble)
            value = asDouble;
        // A refused write would leave the default in place, which could match the expected value
        // by chance, so each write must succeed.
        QVERIFY2(preset.setValue(address, value), qPrintable(edit));
    }

    QList<TreeItemAddress> addressPatterns;
    for (const QString &pattern : patterns)
        addressPatterns << parseAddress(pattern);
    QCOMPARE(presetBoolValues(&preset, addressPatterns), expected);
}

QTEST_GUILESS_MAIN(TestPresetQueries)
#include "tst_presetqueries.moc"
