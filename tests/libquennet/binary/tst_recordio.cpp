/*
 * Checks the conversion between "eq" and "filter" tree items and the packed tBiquad and tFilter
 * records. A test takes an item description from one of three preset descriptions loaded at the
 * start, builds a tree item on it, and then writes the item to a record or fills it from one. The
 * byte tests pin the exact layout and the round trips check that reading undoes writing. The
 * others cover missing or unknown children, reused records and values too wide for their field.
 */
#include "builtinresources.h"
#include "presetdescription.h"
#include "recordio.h"
#include "tbiquad.h"
#include "tfilter.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "zevexception.h"

#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Copies the raw memory of a record, so the expected bytes depend on the struct's field order and
// on a little-endian host. The size is not checked here and must not exceed the record's.
QByteArray bytesOf(const void *record, int size)
{
    return QByteArray(static_cast<const char *>(record), size);
}

} // namespace

class TestRecordIo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eqBytes();
    void filterBytes();
    void emptyEqIsInUse();
    void inactiveEqKeepsItsFields();
    void unknownChildrenAreSkipped();
    void eqRoundTrip_data();
    void eqRoundTrip();
    void filterRoundTrip();
    void readWithoutSpecialFlag();
    void narrowFieldsWarn();
    void readNeedsChildren();

private:
    // Passing true gives the item the children that its description defines, which the tests then
    // set by tag. Tests that need an item without children construct TreeItem directly with false.
    std::unique_ptr<TreeItem> item(const PresetDescription &description, const QString &tag) const
    {
        return std::make_unique<TreeItem>(description.itemDescription(tag), true);
    }

    // Set in initTestCase() and only read afterwards. The item definitions differ between them:
    // the ORV "eq" has an "is-special" child and the user "eq" has none, so the choice of
    // description is part of a test.
    std::unique_ptr<PresetDescription> m_orv;
    std::unique_ptr<PresetDescription> m_user;
    std::unique_ptr<PresetDescription> m_wmbr;
};

// Qt Test runs this slot once before the test functions, so they can dereference the three
// descriptions without a check.
void TestRecordIo::initTestCase()
{
    initBuiltinDescriptions();
    m_orv = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
    m_user = std::make_unique<PresetDescription>(QStringLiteral(":/userconfig"));
    m_wmbr = std::make_unique<PresetDescription>(QStringLiteral(":/wmbrconfig"));
}

// The expected bytes are little-endian fields: quality 0.7 * 400 = 280 = 0x0118 in four bytes,
// flags 0xD400, gain (-3.0 + 80) * 10 = 770 = 0x0302 and frequency 1000 * 2 = 2000 = 0x07D0. The
// flags combine 0xC000 for an EQ in use, 0x1000 for active and type number 4 (Bell) shifted left
// by 8.
void TestRecordIo::eqBytes()
{
    auto eq = item(*m_orv, QStringLiteral("eq"));
    eq->setChildValue(QStringLiteral("eqtype"), QStringLiteral("Bell"));
    eq->setChildValue(QStringLiteral("frequency"), 1000.0);
    eq->setChildValue(QStringLiteral("gain"), -3.0);
    eq->setChildValue(QStringLiteral("quality"), 0.7);
    eq->setChildValue(QStringLiteral("active"), true);
    eq->setChildValue(QStringLiteral("is-special"), false);
    tBiquad record{};
    Shared::writeEQ(eq.get(), &record);
    QCOMPARE(bytesOf(&record, 12), QByteArray::fromHex("1801000000D40203D0070000"));
}

// The first two bytes are the frequency, 100 * 2 = 200 = 0x00C8. The last byte is the flags, 0x02
// for in use plus 0x01 for active.
void TestRecordIo::filterBytes()
{
    auto filter = item(*m_orv, QStringLiteral("filter"));
    filter->setChildValue(QStringLiteral("filtertype"), QStringLiteral("Low Pass"));
    filter->setChildValue(QStringLiteral("characteristic"), QStringLiteral("Linkwitz-Riley"));
    filter->setChildValue(QStringLiteral("order"), 4);
    filter->setChildValue(QStringLiteral("max-order"), 4);
    filter->setChildValue(QStringLiteral("frequency"), 100.0);
    filter->setChildValue(QStringLiteral("active"), true);
    filter->setChildValue(QStringLiteral("is-special"), false);
    tFilter record{};
    Shared::writeFilter(filter.get(), &record);
    QCOMPARE(bytesOf(&record, 8), QByteArray::fromHex("C800010000030303"));
}

void TestRecordIo::emptyEqIsInUse()
{
    // An "eq" without children still marks its record as an EQ in use.
    const TreeItemDescription *description = m_orv->itemDescription(QStringLiteral("eq"));
    TreeItem eq(description, false);
    tBiquad record{};
    Shared::writeEQ(&eq, &record);
    // These bits must come from writeEQ() itself, as there is no child to supply them.
    QCOMPARE(record.flags(), quint16(0xC000));
    QCOMPARE(record.quality(), 0u);

    TreeItem filter(m_orv->itemDescription(QStringLiteral("filter")), false);
    tFilter filterRecord{};
    Shared::writeFilter(&filter, &filterRecord);
    QCOMPARE(filterRecord.flags(), quint8(0x02));
}

// writeEQ() has to clear the flag of an inactive item, not just add bits to what the record holds:
// with Active left in, the flags would be 0xD801 instead of 0xC801. Being inactive drops neither
// the type, 8 for High Shelf 12, nor the gain, (6.5 + 80) * 10 = 865.
void TestRecordIo::inactiveEqKeepsItsFields()
{
    auto eq = item(*m_orv, QStringLiteral("eq"));
    eq->setChildValue(QStringLiteral("eqtype"), QStringLiteral("High Shelf 12"));
    eq->setChildValue(QStringLiteral("gain"), 6.5);
    eq->setChildValue(QStringLiteral("active"), false);
    eq->setChildValue(QStringLiteral("is-special"), true);
    tBiquad record{};
    record.setFlags(tBiquad::Active); // left over in a reused record
    Shared::writeEQ(eq.get(), &record);
    QCOMPARE(record.flags(), quint16(0xC000 | (8 << 8) | 0x0001));
    QCOMPARE(record.gain(), quint16(865));
}

void TestRecordIo::unknownChildrenAreSkipped()
{
    // A WMBR filter has "ripple" where an ORV filter has "max-order".
    auto filter = item(*m_wmbr, QStringLiteral("filter"));
    filter->setChildValue(QStringLiteral("order"), 3);
    tFilter record{};
    // Must come before the write. It also fails the test if the warning does not appear, so the
    // report itself is checked.
    QTest::ignoreMessage(QtWarningMsg, "Ignoring item of tag \"ripple\" in filter.");
    Shared::writeFilter(filter.get(), &record);
    QCOMPARE(record.order(), quint8(2)); // position of 3 in the order list
    QCOMPARE(record.maxOrder(), quint8(0));
    QCOMPARE(record.flags() & tFilter::InUse, int(tFilter::InUse));
}

// Quality 1000 is stored as 400000, which needs more than 16 bits, while 24000 Hz becomes 48000
// and still fits in 16. The "half steps" row lies exactly on the grid: 1234.5 * 2 = 2469 and
// 0.3325 * 400 = 133.
void TestRecordIo::eqRoundTrip_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("quality");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("special");

    QTest::newRow("bell") << "Bell" << 1000.0 << -3.0 << 0.7 << true << false;
    QTest::newRow("special low shelf") << "Low Shelf 12" << 80.0 << 12.0 << 1.5 << true << true;
    QTest::newRow("inactive allpass") << "Allpass 12" << 24000.0 << -80.0 << 1000.0 << false << false;
    QTest::newRow("lowest values") << "Low Pass 6" << 20.0 << -80.0 << 0.1 << false << true;
    QTest::newRow("half steps") << "High Pass 12" << 1234.5 << 49.9 << 0.3325 << true << false;
}

void TestRecordIo::eqRoundTrip()
{
    QFETCH(QString, type);
    QFETCH(double, frequency);
    QFETCH(double, gain);
    QFETCH(double, quality);
    QFETCH(bool, active);
    QFETCH(bool, special);

    auto written = item(*m_orv, QStringLiteral("eq"));
    written->setChildValue(QStringLiteral("eqtype"), type);
    written->setChildValue(QStringLiteral("frequency"), frequency);
    written->setChildValue(QStringLiteral("gain"), gain);
    written->setChildValue(QStringLiteral("quality"), quality);
    written->setChildValue(QStringLiteral("active"), active);
    written->setChildValue(QStringLiteral("is-special"), special);
    tBiquad record{};
    Shared::writeEQ(written.get(), &record);
    QVERIFY(record.holdsEqItem());

    auto read = item(*m_orv, QStringLiteral("eq"));
    Shared::readEQ(read.get(), &record);
    // Compares binary values because those are what a record holds; a value entered between two
    // grid steps would differ after the trip although the record is right.
    for (const QString &tag : {QStringLiteral("eqtype"), QStringLiteral("frequency"), QStringLiteral("gain"),
                               QStringLiteral("quality"), QStringLiteral("active"), QStringLiteral("is-special")}) {
        QVERIFY2(read->child(tag)->binaryValue() == written->child(tag)->binaryValue(), qPrintable(tag));
    }
    QCOMPARE(read->childValue(QStringLiteral("eqtype")).toString(), type);
    QCOMPARE(read->childValue(QStringLiteral("active")).toBool(), active);
    QCOMPARE(read->childValue(QStringLiteral("is-special")).toBool(), special);
    // Values come back on the binary grid of their description.
    QCOMPARE(read->childValue(QStringLiteral("gain")).toDouble(), std::round(gain * 10) / 10);
}

void TestRecordIo::filterRoundTrip()
{
    auto written = item(*m_orv, QStringLiteral("filter"));
    written->setChildValue(QStringLiteral("filtertype"), QStringLiteral("High Pass"));
    written->setChildValue(QStringLiteral("characteristic"), QStringLiteral("Bessel"));
    written->setChildValue(QStringLiteral("order"), 7);
    written->setChildValue(QStringLiteral("max-order"), 8);
    written->setChildValue(QStringLiteral("frequency"), 63.5);
    written->setChildValue(QStringLiteral("active"), false);
    written->setChildValue(QStringLiteral("is-special"), true);
    tFilter record{};
    Shared::writeFilter(written.get(), &record);
    // 0x04 for special plus 0x02 for in use. An inactive filter lacks 0x01 but still counts as in
    // use.
    QCOMPARE(record.flags(), quint8(0x06));

    auto read = item(*m_orv, QStringLiteral("filter"));
    Shared::readFilter(read.get(), &record);
    QCOMPARE(read->childValue(QStringLiteral("filtertype")).toString(), QStringLiteral("High Pass"));
    QCOMPARE(read->childValue(QStringLiteral("characteristic")).toString(), QStringLiteral("Bessel"));
    // The two orders are stored as positions in different lists: order 7 is at position 6,
    // max-order 8 at position 3.
    QCOMPARE(read->child(QStringLiteral("order"))->binaryValue(), 6);
    QCOMPARE(read->child(QStringLiteral("max-order"))->binaryValue(), 3);
    QCOMPARE(read->childValue(QStringLiteral("frequency")).toDouble(), 63.5);
    QCOMPARE(read->childValue(QStringLiteral("active")).toBool(), false);
    QCOMPARE(read->childValue(QStringLiteral("is-special")).toBool(), true);
}

void TestRecordIo::readWithoutSpecialFlag()
{
    // The user description's "eq" has no "is-special": bit 0 is not read.
    tBiquad record{};
    // Type 2 is High Pass 6 and 0x1000 is active. Bit 0 is set so that the test shows readEQ()
    // neither adds the child nor fails without it.
    record.setFlags(0xC000 | 0x1000 | 0x0001 | (2 << 8));
    record.setGain(900);
    auto eq = item(*m_user, QStringLiteral("eq"));
    Shared::readEQ(eq.get(), &record);
    QVERIFY(!eq->hasChild(QStringLiteral("is-special")));
    QCOMPARE(eq->childValue(QStringLiteral("eqtype")).toString(), QStringLiteral("High Pass 6"));
    QCOMPARE(eq->childValue(QStringLiteral("gain")).toDouble(), 10.0);
    QCOMPARE(eq->childValue(QStringLiteral("active")).toBool(), true);
}

void TestRecordIo::narrowFieldsWarn()
{
    // Legal descriptions keep every EQ value inside its field; a value that
    // does not fit keeps the layout's low bits and is reported.
    auto eq = item(*m_orv, QStringLiteral("eq"));
    eq->child(QStringLiteral("frequency"))->setValue(40000.0); // binary 80000
    tBiquad record{};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\"frequency\" does not fit the image's 16-bit field")));
    Shared::writeEQ(eq.get(), &record);
    // 80000 needs 17 bits, so 80000 - 65536 = 14464 remains.
    QCOMPARE(record.frequency(), quint16(80000 & 0xFFFF));
}

// readEQ() fills children that exist and does not create them, so callers must pass an item built
// with its children. "is-special" may be absent, as readWithoutSpecialFlag() shows.
void TestRecordIo::readNeedsChildren()
{
    TreeItem eq(m_orv->itemDescription(QStringLiteral("eq")), false);
    tBiquad record{};
    QVERIFY_EXCEPTION_THROWN(Shared::readEQ(&eq, &record), ChildNotFoundError);
}

QTEST_GUILESS_MAIN(TestRecordIo)
#include "tst_recordio.moc"
