/*
 * Runs VersionNumber through tables of parsing, ordering, text and 32-bit word cases. Qt Test
 * calls each _data slot first and then runs the slot of the same name once per row of the table it
 * built, so a new case is a new row. The parts major, minor, patch and build are checked together
 * with validity: -1 in major marks a version as unknown or unreadable, and the ordering and text
 * tables then check how such versions sort and print.
 */
#include "versionnumber.h"

#include <QtTest>

class TestVersionNumber : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void compare_data();
    void compare();
    void textForms_data();
    void textForms();
    void word_data();
    void word();
};

void TestVersionNumber::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("valid");

    QTest::newRow("four parts") << "1.2.3.4" << 1 << 2 << 3 << 4 << true;
    // A wrong number of pieces gives -1 in all four parts, here as for five pieces or an empty
    // text.
    QTest::newRow("three parts") << "1.2.3" << -1 << -1 << -1 << -1 << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << -1 << -1 << -1 << -1 << false;
    // A piece that is no number becomes 0 and sets major to -1, while the rest keep their values:
    // "1..3.4" gives -1, 0, 3, 4.
    QTest::newRow("empty piece") << "1..3.4" << -1 << 0 << 3 << 4 << false;
    QTest::newRow("letter piece") << "1.2.x.4" << -1 << 2 << 0 << 4 << false;
    QTest::newRow("empty text") << "" << -1 << -1 << -1 << -1 << false;
    QTest::newRow("big parts") << "10.200.3000.40000" << 10 << 200 << 3000 << 40000 << true;
    // -2 reads as a number, so major stays 1; validity therefore can't be judged from major alone.
    QTest::newRow("negative part") << "1.-2.3.4" << 1 << -2 << 3 << 4 << false;
}

void TestVersionNumber::parse()
{
    QFETCH(QString, text);
    const VersionNumber v = VersionNumber::fromString(text);
    QTEST(v.major(), "major");
    QTEST(v.minor(), "minor");
    QTEST(v.patch(), "patch");
    QTEST(v.build(), "build");
    QTEST(v.isValid(), "valid");
    QCOMPARE(VersionNumber(text), v);
}

void TestVersionNumber::compare_data()
{
    QTest::addColumn<VersionNumber>("a");
    QTest::addColumn<VersionNumber>("b");
    QTest::addColumn<int>("order"); // -1: a < b, 0: equal, 1: a > b

    // Parts compare as numbers, so 10 beats 9, although "1.10" sorts before "1.9" as text.
    QTest::newRow("minor decides over patch and build")
        << VersionNumber(1, 10, 0, 0) << VersionNumber(1, 9, 99, 99) << 1;
    QTest::newRow("equal") << VersionNumber(2, 0, 0, 0) << VersionNumber(2, 0, 0, 0) << 0;
    QTest::newRow("build decides") << VersionNumber(1, 2, 3, 4) << VersionNumber(1, 2, 3, 5) << -1;
    QTest::newRow("major decides") << VersionNumber(3, 0, 0, 0) << VersionNumber(2, 99, 99, 99) << 1;
    QTest::newRow("invalid below valid")
        << VersionNumber::fromString("x.1.1.1") << VersionNumber(0, 0, 0, 0) << -1;
    QTest::newRow("unknown below valid") << VersionNumber() << VersionNumber(0, 0, 0, 1) << -1;
}

void TestVersionNumber::compare()
{
    QFETCH(VersionNumber, a);
    QFETCH(VersionNumber, b);
    QFETCH(int, order);
    QCOMPARE(a == b, order == 0);
    QCOMPARE(a != b, order != 0);
    QCOMPARE(a < b, order < 0);
    QCOMPARE(a <= b, order <= 0);
    QCOMPARE(a > b, order > 0);
    QCOMPARE(a >= b, order >= 0);
    // The relations must be mirror images of each other.
    QCOMPARE(b < a, order > 0);
    QCOMPARE(b >= a, order <= 0);
}

void TestVersionNumber::textForms_data()
{
    QTest::addColumn<VersionNumber>("version");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("firmware");

    // The firmware text takes its suffix from build: none at 99, -beta from 100 to 127, -DEV from
    // 128 up.
    QTest::newRow("release") << VersionNumber(1, 2, 3, 99) << "1.2.3.99" << "1.2.3.99";
    QTest::newRow("beta lower edge") << VersionNumber(1, 2, 3, 100) << "1.2.3.100" << "1.2.3.100-beta";
    QTest::newRow("beta upper edge") << VersionNumber(1, 2, 3, 127) << "1.2.3.127" << "1.2.3.127-beta";
    QTest::newRow("dev lower edge") << VersionNumber(1, 2, 3, 128) << "1.2.3.128" << "1.2.3.128-DEV";
    QTest::newRow("dev high") << VersionNumber(0, 0, 10, 255) << "0.0.10.255" << "0.0.10.255-DEV";
    QTest::newRow("no padding") << VersionNumber(10, 0, 7, 0) << "10.0.7.0" << "10.0.7.0";
    QTest::newRow("unknown") << VersionNumber() << "-1.-1.-1.-1" << "-1.-1.-1.-1";
}

void TestVersionNumber::textForms()
{
    QFETCH(VersionNumber, version);
    QTEST(version.toString(), "plain");
    QTEST(version.toFirmwareString(), "firmware");
}

void TestVersionNumber::word_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<VersionNumber>("version");

    QTest::newRow("parts by byte") << quint32(0x01020304) << VersionNumber(1, 2, 3, 4);
    // major sits in the highest byte. 0xFE must read as 254; a signed byte would give -2.
    QTest::newRow("high bytes stay unsigned") << quint32(0xFF80FE81) << VersionNumber(255, 128, 254, 129);
    QTest::newRow("zero") << quint32(0) << VersionNumber(0, 0, 0, 0);
}

void TestVersionNumber::word()
{
    QFETCH(quint32, word);
    QFETCH(VersionNumber, version);
    QCOMPARE(VersionNumber(word), version);
    QCOMPARE(VersionNumber::fromWord(word), version);
    QCOMPARE(version.toWord(), word);
}

QTEST_GUILESS_MAIN(TestVersionNumber)
#include "tst_versionnumber.moc"
