/*
 * Checks small models and label lists: a string table, the filter orders a characteristic rules
 * out, the names of input codes, and band labels. Each test makes the models it needs on its own
 * stack, so no state passes between tests, and most let a model tester watch while they fill the
 * model and read it back. Several tests count reset signals, because a needless reset costs an
 * attached view its selection and a missing one leaves it outdated.
 */
#include "filterordermodel.h"
#include "inputselectormodel.h"
#include "labellists.h"
#include "stringtablemodel.h"
#include "testpresetdescription.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QtTest>

#include <memory>

class TestSmallModels : public QObject
{
    Q_OBJECT

private slots:
    void stringTableColumnsFollowTheFirstRow();
    void stringTableHeaderSets_data();
    void stringTableHeaderSets();
    void stringTableResetsOnEverySetRows();

    void filterOrdersDisabledByCharacteristic_data();
    void filterOrdersDisabledByCharacteristic();
    void filterOrderLabels();
    void filterOrdersWithoutPreset();

    void inputSelectorNamesAndCodes();
    void inputSelectorResetsOnlyOnNewCodes();

    void labelLists();
};

void TestSmallModels::stringTableColumnsFollowTheFirstRow()
{
    StringTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 0);
    // The first row has two cells, so the table has two columns. "90" and "extra" in the longer
    // row are out of reach, and the missing cell of the short row reads as an empty string, not as
    // an invalid value.
    model.setRows({{"20", "1.5"}, {"40", "2.5", "90", "extra"}, {"80"}});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.data(model.index(1, 1)), QVariant(QStringLiteral("2.5")));
    QCOMPARE(model.data(model.index(2, 1)), QVariant(QString()));
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole), QVariant());
    QCOMPARE(model.index(1, 3), QModelIndex());
}

void TestSmallModels::stringTableHeaderSets_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("real and imaginary") << 0 << QStringList{"Frequency", "Real [Pa]", "Imag [Pa]", ""};
    QTest::newRow("magnitude in Pa") << 1 << QStringList{"Frequency", "Magnitude [Pa]", "Phase [°]", ""};
    QTest::newRow("magnitude in dB") << 2 << QStringList{"Frequency", "Magnitude [dB]", "Phase [°]", ""};
    // Set 3 lies past the captioned sets 0 to 2, so the header falls back to counting sections
    // from 1.
    QTest::newRow("beyond the sets: section numbers") << 3 << QStringList{"1", "2", "3", "4"};
}

void TestSmallModels::stringTableHeaderSets()
{
    QFETCH(int, set);
    QFETCH(QStringList, captions);

    // QSignalSpy can record only argument types known to the meta-type system, so this comes
    // before the spy is made.
    qRegisterMetaType<Qt::Orientation>();
    StringTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Four columns, so the header change must cover sections 0 to 3.
    model.setRows({{"1", "2", "3", "4"}});
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    model.setHeaderSet(set);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
    QCOMPARE(changed.at(0).at(1).toInt(), 0);
    QCOMPARE(changed.at(0).at(2).toInt(), 3);
    for (int section = 0; section < captions.size(); ++section)
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), captions.at(section));
    // The row header counts from 1 whichever set is chosen.
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
}

void TestSmallModels::stringTableResetsOnEverySetRows()
{
    StringTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<QStringList> rows{{"20", "1"}};
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRows(rows);
    // The rows are equal to those already held and still cause a second reset: the model does not
    // compare them.
    model.setRows(rows);
    QCOMPARE(reset.count(), 2);
}

void TestSmallModels::filterOrdersDisabledByCharacteristic_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QList<int>>("disabledOrders");

    // Critical, Bessel, Butterworth, Linkwitz-Riley.
    QTest::newRow("Butterworth") << 2 << 2 << QList<int>{};
    QTest::newRow("Critical") << 0 << 2 << QList<int>{};
    QTest::newRow("one Linkwitz-Riley: odd orders") << 2 << 3 << QList<int>{1, 3, 5, 7, 9, 11, 13, 15};
    QTest::newRow("one Bessel: above 10") << 1 << 2 << QList<int>{11, 12, 13, 14, 15, 16};
    // The disabled orders add up: odd ones because of Linkwitz-Riley, everything above 10 because
    // of Bessel, which adds 12, 14 and 16.
    QTest::newRow("both rules") << 3 << 1 << QList<int>{1, 3, 5, 7, 9, 11, 12, 13, 14, 15, 16};
}

void TestSmallModels::filterOrdersDisabledByCharacteristic()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QList<int>, disabledOrders);

    TestPresetDescription description;
    DevicePreset preset(&description);
    preset.setOutputCount(2);
    // A false answer is accepted only for 2, where the write may find the value already in place.
    QVERIFY(preset.setValues({TestPresetDescription::outputAt(0, "characteristic")}, first)
            || first == 2);
    QVERIFY(preset.setValues({TestPresetDescription::outputAt(1, "characteristic")}, second)
            || second == 2);

    // Concrete addresses and a pattern over every output select the same.
    for (const QList<TreeItemAddress> &addresses :
         {QList<TreeItemAddress>{TestPresetDescription::outputAt(0, "characteristic"),
                                 TestPresetDescription::outputAt(1, "characteristic")},
          QList<TreeItemAddress>{TestPresetDescription::outputAt(-1, "characteristic")}}) {
        FilterOrderModel model(&preset, addresses);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 16);
        for (int row = 0; row < 16; ++row) {
            const bool enabled = model.flags(model.index(row)).testFlag(Qt::ItemIsEnabled);
            // Row r stands for order r + 1, and exactly the listed orders must be disabled, no
            // more and no fewer.
            QVERIFY2(enabled != disabledOrders.contains(row + 1),
                     qPrintable(QStringLiteral("order %1").arg(row + 1)));
            // A disabled order keeps its selectable flag.
            QVERIFY(model.flags(model.index(row)).testFlag(Qt::ItemIsSelectable));
        }
    }
}

void TestSmallModels::filterOrderLabels()
{
    // The labels need neither preset nor addresses: row r reads (r + 1) * 6, so row 0 gives 6 and
    // row 15 gives 96.
    FilterOrderModel model(nullptr, {});
    QCOMPARE(model.data(model.index(0)), QVariant(QStringLiteral("6 dB/Oct")));
    QCOMPARE(model.data(model.index(1)), QVariant(QStringLiteral("12 dB/Oct")));
    QCOMPARE(model.data(model.index(15)), QVariant(QStringLiteral("96 dB/Oct")));
    QCOMPARE(model.data(model.index(3), Qt::UserRole), QVariant());
}

void TestSmallModels::filterOrdersWithoutPreset()
{
    TestPresetDescription description;
    auto preset = std::make_unique<DevicePreset>(&description);
    // Linkwitz-Riley rules out order 1, so row 0 is disabled as long as the preset lives.
    QVERIFY(preset->setValues({TestPresetDescription::outputAt(0, "characteristic")}, 3));
    FilterOrderModel model(preset.get(), {TestPresetDescription::outputAt(0, "characteristic")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!model.flags(model.index(0)).testFlag(Qt::ItemIsEnabled));
    // The preset goes while the model stays. The model must notice and then offer all sixteen
    // orders.
    preset.reset();
    for (int row = 0; row < 16; ++row)
        QVERIFY(model.flags(model.index(row)).testFlag(Qt::ItemIsEnabled));
}

void TestSmallModels::inputSelectorNamesAndCodes()
{
    InputSelectorModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    model.setInputs(QByteArray("\x00\x01\x02\x03\x04\x07\xff", 7));
    // Codes 7 and 255 have no name and show "?", yet their rows stay and still give the code.
    const QStringList names{"Off", "Analog", "AES", "Dante 1+2", "Dante 3+4", "?", "?"};
    const QList<uint> codes{0, 1, 2, 3, 4, 7, 255};
    QCOMPARE(model.rowCount(), names.size());
    for (int row = 0; row < names.size(); ++row) {
        QCOMPARE(model.data(model.index(row)).toString(), names.at(row));
        const QVariant code = model.data(model.index(row), Qt::UserRole);
        // The code must be unsigned: the byte 0xff has to read as 255, not as -1.
        QCOMPARE(code.userType(), int(QMetaType::UInt));
        QCOMPARE(code.toUInt(), codes.at(row));
    }
    QCOMPARE(model.data(model.index(0), Qt::ToolTipRole), QVariant());
}

void TestSmallModels::inputSelectorResetsOnlyOnNewCodes()
{
    InputSelectorModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    char buffer[] = {1, 2, 3};
    // fromRawData() shares the buffer without copying it, so a model that merely kept the array
    // would change along with the buffer.
    model.setInputs(QByteArray::fromRawData(buffer, 3));
    QItemSelectionModel selection(&model);
    // A reset would clear the current index, so this shows what a needless one costs.
    selection.setCurrentIndex(model.index(2), QItemSelectionModel::SelectCurrent);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The same bytes from other memory: contents are compared, not addresses.
    model.setInputs(QByteArray("\x01\x02\x03", 3));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(selection.currentIndex(), model.index(2));

    // The model keeps its own copy of raw bytes.
    buffer[0] = 9;
    QCOMPARE(model.data(model.index(0), Qt::UserRole).toUInt(), 1u);

    model.setInputs(QByteArray("\x01\x02", 2));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    // Going from two inputs to none is a change like any other and resets once more.
    model.setInputs(QByteArray());
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(), 0);
}

namespace {

// "31.5 Hz" -> 31.5, "1.25 kHz" -> 1250.
double bandFrequency(const QString &label)
{
    const QStringList parts = label.split(QLatin1Char(' '));
    return parts.at(0).toDouble() * (parts.at(1) == QLatin1String("kHz") ? 1000 : 1);
}

} // namespace

void TestSmallModels::labelLists()
{
    QCOMPARE(bandWidthLabels(), (QStringList{"broadband", "3 octaves", "octave", "third", "1/6 octave",
                                             "1/12 octave", "1/24 octave"}));
    QCOMPARE(threeBandLabels(), (QStringList{"125 Hz", "1 kHz", "8 kHz"}));
    // The counts fit the ends: nine doublings of 31.5 Hz come to about 16 kHz, and 29 third-octave
    // steps from 25 Hz to about 20 kHz.
    QCOMPARE(octaveBandLabels().size(), 10);
    QCOMPARE(thirdOctaveBandLabels().size(), 30);
    QCOMPARE(octaveBandLabels().first(), QStringLiteral("31.5 Hz"));
    QCOMPARE(octaveBandLabels().last(), QStringLiteral("16 kHz"));
    QCOMPARE(thirdOctaveBandLabels().first(), QStringLiteral("25 Hz"));
    QCOMPARE(thirdOctaveBandLabels().last(), QStringLiteral("20 kHz"));

    // Nominal bands (ISO 266): every third-octave step is a factor near
    // 2^(1/3), every octave band is also a third-octave band.
    const QStringList &thirds = thirdOctaveBandLabels();
    for (int i = 1; i < thirds.size(); ++i) {
        // 25 Hz to 31.5 Hz gives 1.26. A missing band would give about 1.59 and a repeated one 1,
        // both outside the limits.
        const double ratio = bandFrequency(thirds.at(i)) / bandFrequency(thirds.at(i - 1));
        QVERIFY2(ratio > 1.2 && ratio < 1.33, qPrintable(thirds.at(i)));
    }
    for (const QString &octave : octaveBandLabels())
        QVERIFY2(thirds.contains(octave), qPrintable(octave));
    // The same object for the program's life.
    QCOMPARE(&thirdOctaveBandLabels(), &thirds);
}

// Nothing here opens a window or paints, so a QCoreApplication is enough; a test with widgets
// would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestSmallModels)
#include "tst_smallmodels.moc"
