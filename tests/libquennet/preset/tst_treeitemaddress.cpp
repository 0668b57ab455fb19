/*
 * Checks how tree item addresses are built from tags and indices, printed, compared, searched and
 * shortened. Many expectations go through toString(), which writes each segment as /tag[index], so
 * a change of that format breaks rows in several tests. Table-driven tests come in pairs: Qt Test
 * runs the _data slot first, then the slot of the same name once per row, and QFETCH and QTEST
 * find columns by name and exact type. The last two tests check that copies share their segment
 * storage and that the type works with Qt's meta type system.
 */
#include "treeitemaddress.h"

#include <QtTest>

#include <stdexcept>

class TestTreeItemAddress : public QObject
{
    Q_OBJECT

private slots:
    void building_data();
    void building();
    void emptyAddress();
    void subAddress_data();
    void subAddress();
    void subAddressRejectsNumberedLastTag_data();
    void subAddressRejectsNumberedLastTag();
    void equality_data();
    void equality();
    void startsWith_data();
    void startsWith();
    void tagSearch();
    void shortening();
    void copyOnWrite();
    void metaType();
};

void TestTreeItemAddress::building_data()
{
    QTest::addColumn<TreeItemAddress>("address");
    QTest::addColumn<QString>("text");

    const TreeItemAddress output{"device", "output", 2};
    // A tag opens a segment with index 0 and an integer after it replaces that index: "eq", 1
    // gives eq[1], while "gain" with nothing behind it stays gain[0].
    QTest::newRow("tags and indices") << TreeItemAddress{"device", "output", 2, "eq", 1, "gain"}
                                      << "/device[0]/output[2]/eq[1]/gain[0]";
    QTest::newRow("address part first")
        << TreeItemAddress{output, "band-rmslimiter", "timeconstant"}
        << "/device[0]/output[2]/band-rmslimiter[0]/timeconstant[0]";
    QTest::newRow("negative index") << TreeItemAddress{"device", "output", -1} << "/device[0]/output[-1]";
    // A number right after an address part overwrites the index of its last segment, so output[2]
    // becomes output[5] and no segment is added.
    QTest::newRow("index after address part") << TreeItemAddress{output, 5} << "/device[0]/output[5]";
    QTest::newRow("empty address part") << TreeItemAddress{TreeItemAddress(), "x"} << "/x[0]";
    QTest::newRow("matrix") << TreeItemAddress{"matrix", "input", 1, "output", 3, "matrix"}
                            << "/matrix[0]/input[1]/output[3]/matrix[0]";
    QTest::newRow("from vector")
        << TreeItemAddress(QVector<AddressPart>{QStringLiteral("device"), QStringLiteral("input"), 7})
        << "/device[0]/input[7]";
    QTest::newRow("device address") << deviceAddress() << "/device[0]";
    QTest::newRow("plus") << output + TreeItemAddress{"eq", 3} << "/device[0]/output[2]/eq[3]";
}

void TestTreeItemAddress::building()
{
    QFETCH(TreeItemAddress, address);
    QTEST(address.toString(), "text");
}

void TestTreeItemAddress::emptyAddress()
{
    const TreeItemAddress empty;
    QCOMPARE(empty.toString(), QString());
    QVERIFY(empty.isEmpty());
    QVERIFY(empty == TreeItemAddress());
    QVERIFY(empty != deviceAddress());
    QVERIFY(deviceAddress().startsWith(empty));
    QVERIFY(empty.startsWith(empty));
    QVERIFY(!empty.startsWith(deviceAddress()));
}

void TestTreeItemAddress::subAddress_data()
{
    QTest::addColumn<TreeItemAddress>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    // The path is split at slashes. Inner pieces bring their own number, but the last one takes
    // the index argument: output[3]/eq with 2 ends in eq[2].
    QTest::newRow("numbered then plain") << deviceAddress() << "output[3]/eq" << 2 << "/device[0]/output[3]/eq[2]";
    QTest::newRow("two plain") << deviceAddress() << "eq/active" << 0 << "/device[0]/eq[0]/active[0]";
    // A [0] on the last piece is let through, unlike the [1] and [4] in the rejecting test, and
    // the argument 5 wins.
    QTest::newRow("explicit zero reads as no number") << deviceAddress() << "output[0]" << 5 << "/device[0]/output[5]";
    // An empty path still adds one segment, with an empty tag, so the result is not the empty
    // address.
    QTest::newRow("empty path on empty address") << TreeItemAddress() << "" << 4 << "/[4]";
    // With a number present, the tag is matched somewhere inside the piece, and the text before
    // it, "a " here, is dropped without an error.
    QTest::newRow("match inside piece") << TreeItemAddress() << "a b[2]/c" << 0 << "/b[2]/c[0]";
    QTest::newRow("leading slash gives empty piece") << TreeItemAddress() << "/x" << 1 << "/[0]/x[1]";
    QTest::newRow("one tag on an empty address") << TreeItemAddress() << "device" << 2 << "/device[2]";
    // Without a number the piece is taken whole, so the leading blank stays in the tag.
    QTest::newRow("one tag with a blank") << deviceAddress() << " eq" << 1 << "/device[0]/ eq[1]";
    QTest::newRow("negative index argument") << deviceAddress() << "output" << -1 << "/device[0]/output[-1]";
    QTest::newRow("dash in tag") << deviceAddress() << "crossover-fir[1]/taps" << 0
                                 << "/device[0]/crossover-fir[1]/taps[0]";
    // 99999999999 does not fit into an int. The index falls back to 0 and is not clamped to the
    // largest int.
    QTest::newRow("too big number reads 0") << TreeItemAddress() << "x[99999999999]/y" << 0 << "/x[0]/y[0]";
    // Brackets without digits are no index and stay in the tag, so the argument adds a second
    // pair.
    QTest::newRow("unmatched bracket keeps whole piece") << TreeItemAddress() << "x[a]" << 3 << "/x[a][3]";
}

void TestTreeItemAddress::subAddress()
{
    QFETCH(TreeItemAddress, base);
    QFETCH(QString, path);
    QFETCH(int, index);
    // Kept to show that subAddress() returns a new address and leaves its base as it was.
    const QString before = base.toString();
    QTEST(base.subAddress(path, index).toString(), "text");
    QCOMPARE(base.toString(), before);
}

void TestTreeItemAddress::subAddressRejectsNumberedLastTag_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("single piece") << "output[1]";
    QTest::newRow("last of two") << "output/eq[4]";
}

void TestTreeItemAddress::subAddressRejectsNumberedLastTag()
{
    QFETCH(QString, path);
    try {
        deviceAddress().subAddress(path, 0);
        // QFAIL is reached when nothing was thrown. The handler below takes std::invalid_argument
        // alone, so another exception type would also fail the test.
        QFAIL("no error");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("Last tag must not have a number."));
    }
}

void TestTreeItemAddress::equality_data()
{
    QTest::addColumn<TreeItemAddress>("a");
    QTest::addColumn<TreeItemAddress>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same") << TreeItemAddress{"device", "output", 1} << TreeItemAddress{"device", "output", 1} << true;
    QTest::newRow("other index") << TreeItemAddress{"device", "output", 1} << TreeItemAddress{"device", "output", 2} << false;
    QTest::newRow("letter case") << TreeItemAddress{"device", "Output"} << TreeItemAddress{"device", "output"} << false;
    QTest::newRow("prefix") << TreeItemAddress{"device", "output"} << deviceAddress() << false;
}

void TestTreeItemAddress::equality()
{
    QFETCH(TreeItemAddress, a);
    QFETCH(TreeItemAddress, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
    // QVariant needs a comparison for this custom type: two addresses built separately but equal
    // must still match once wrapped.
    QCOMPARE(QVariant::fromValue(a) == QVariant::fromValue(b), equal);
}

void TestTreeItemAddress::startsWith_data()
{
    QTest::addColumn<TreeItemAddress>("address");
    QTest::addColumn<TreeItemAddress>("prefix");
    QTest::addColumn<bool>("result");

    const TreeItemAddress eq{"device", "output", 1, "eq", 2};
    QTest::newRow("itself") << eq << eq << true;
    QTest::newRow("parent") << eq << eq.parentAddress() << true;
    QTest::newRow("longer prefix") << eq.parentAddress() << eq << false;
    // Prefixes are compared by tag and index together, so output[2] is no prefix of
    // output[1]/eq[2].
    QTest::newRow("other index") << eq << TreeItemAddress{"device", "output", 2} << false;
}

void TestTreeItemAddress::startsWith()
{
    QFETCH(TreeItemAddress, address);
    QFETCH(TreeItemAddress, prefix);
    QTEST(address.startsWith(prefix), "result");
}

void TestTreeItemAddress::tagSearch()
{
    // "output" occurs twice, at positions 1 and 4, so the checks below can tell a search from the
    // front (1) from a look at the end (lastIndex() is 4).
    const TreeItemAddress a{"device", "output", 1, "band-peaklimiter", 1, "eq", "output", 4};
    QCOMPARE(a.indexOfTag(QStringLiteral("output")), 1);
    QCOMPARE(a.indexOfTag(QStringLiteral("eq")), 3);
    QCOMPARE(a.indexOfTag(QStringLiteral("gain")), -1);
    QVERIFY(a.containsTag(QStringLiteral("band-peaklimiter")));
    QVERIFY(!a.containsTag(QStringLiteral("Output")));
    QCOMPARE(a.size(), 5);
    QCOMPARE(a.firstTag(), QStringLiteral("device"));
    QCOMPARE(a.lastTag(), QStringLiteral("output"));
    QCOMPARE(a.lastIndex(), 4);
    QCOMPARE(a.tagAt(2), QStringLiteral("band-peaklimiter"));
    QCOMPARE(a.indexAt(2), 1);
}

void TestTreeItemAddress::shortening()
{
    const TreeItemAddress a{"device", "output", 3, "eq", 1};
    QCOMPARE(a.parentAddress().toString(), QStringLiteral("/device[0]/output[3]"));
    QCOMPARE(a.withLastIndex(7).toString(), QStringLiteral("/device[0]/output[3]/eq[7]"));
    QCOMPARE(a.withoutFirst(0), a);
    QCOMPARE(a.withoutFirst(1).toString(), QStringLiteral("/output[3]/eq[1]"));
    QCOMPARE(a.withoutFirst(a.size()), TreeItemAddress());
    // removeLast() changes the object itself, while parentAddress() returns a shortened copy. The
    // last check of a shows that work on b did not reach it.
    TreeItemAddress b = a;
    b.removeLast();
    QCOMPARE(b, a.parentAddress());
    QCOMPARE(a.toString(), QStringLiteral("/device[0]/output[3]/eq[1]"));
}

void TestTreeItemAddress::copyOnWrite()
{
    const TreeItemAddress a{"device", "output", 3};
    TreeItemAddress b = a;
    // Equal pointers mean that the copy shares its buffer. constData() is used because it never
    // detaches a shared container.
    QCOMPARE(b.segments().constData(), a.segments().constData());
    b.append(TreeItemAddress{"eq"});
    QCOMPARE(a.toString(), QStringLiteral("/device[0]/output[3]"));
    QCOMPARE(b.toString(), QStringLiteral("/device[0]/output[3]/eq[0]"));

    TreeItemAddress empty;
    empty.append(a);
    // Appending to an empty address takes over the other's buffer, so no segments are copied.
    QCOMPARE(empty.segments().constData(), a.segments().constData());
}

void TestTreeItemAddress::metaType()
{
    // The lookup by name has to come before qMetaTypeId(), which registers the type on first use
    // and would hide a missing registration when this slot runs alone.
    const int id = QMetaType::type("TreeItemAddress");
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(id, qMetaTypeId<TreeItemAddress>());

    QObject widget;
    widget.setProperty("addr", QVariant::fromValue(TreeItemAddress{"device", "gain"}));
    QCOMPARE(widget.property("addr").value<TreeItemAddress>().toString(), QStringLiteral("/device[0]/gain[0]"));
}

// Runs on QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTreeItemAddress)
#include "tst_treeitemaddress.moc"
