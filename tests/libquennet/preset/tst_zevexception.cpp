/*
 * Throws each exception of a table and checks its text, first in the calling thread and then
 * through QtConcurrent. One table of throwing functions feeds both tests. In the same thread a
 * handler can still tell the subclass; from a pool thread the exception arrives as a plain
 * ZevException, with its message kept. The last test checks that copies and clones own their text.
 */
#include "zevexception.h"

#include <QtConcurrent>
#include <QtTest>

#include <functional>

using Thrower = std::function<void()>;
// Test columns store their values in QVariant, which needs the function type declared as a
// metatype.
Q_DECLARE_METATYPE(Thrower)

class TestZevException : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void subclassCaughtByOwnTypeInSameThread();
    void onlyRootCrossesThreads_data();
    void onlyRootCrossesThreads();
    void whatOutlivesCopies();
};

void TestZevException::messages_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("message");

    QTest::newRow("root") << Thrower([] { throw ZevException(QStringLiteral("plain")); }) << "plain";
    QTest::newRow("illegal data int")
        << Thrower([] { throw IllegalItemData(QVariant(42), QStringLiteral("gain")); })
        << "Illega data 42 (int) for item of tag gain.";
    // An invalid QVariant has neither text nor type name, so two spaces and empty parentheses
    // remain.
    QTest::newRow("illegal data invalid value")
        << Thrower([] { throw IllegalItemData(QVariant(), QStringLiteral("gain")); })
        << "Illega data  () for item of tag gain.";
    // The data itself looks like a placeholder. Chained QString::arg() calls would put the type
    // name into it, so the parts have to be filled in together.
    QTest::newRow("illegal data with placeholder text")
        << Thrower([] { throw IllegalItemData(QVariant(QStringLiteral("%1")), QStringLiteral("x")); })
        << "Illega data %1 (QString) for item of tag x.";
    QTest::newRow("child not found")
        << Thrower([] { throw ChildNotFoundError(QStringLiteral("Device"), QStringLiteral("output")); })
        << "ChildNotFoundError: Device has not enough children named output";
    QTest::newRow("failed child creation")
        << Thrower([] {
               throw FailedChildCreationError(QStringLiteral("Device"), QStringLiteral("output"),
                                              QStringLiteral("Add not allowed."));
           })
        << "FailedChildCreationError: Device could not create output: Add not allowed.";
    QTest::newRow("save failed")
        << Thrower([] { throw PresetSaveFailed(QStringLiteral("/tmp/a.xml")); })
        << "Failed to save preset \"/tmp/a.xml\".";
    QTest::newRow("illegal preset name")
        << Thrower([] { throw IllegalPresetName(QStringLiteral(" x"), QStringLiteral("bad name")); })
        << "Illegal preset name \" x\": bad name";
    QTest::newRow("import failure")
        << Thrower([] { throw TreeImportFailure(QStringLiteral("Pointer out of bounds")); })
        << "Pointer out of bounds";
    QTest::newRow("illegal device name")
        << Thrower([] { throw IllegalDeviceName(QString()); }) << "Illegal device name \"\".";
    QTest::newRow("extension replace")
        << Thrower([] { throw ExtensionReplaceFailed(QStringLiteral("item 4")); })
        << "Failed to replace extions: item 4.";
    QTest::newRow("utf-8 message")
        << Thrower([] { throw ZevException(QStringLiteral("Lautst\u00e4rke \u2192 dB")); })
        << QStringLiteral("Lautst\u00e4rke \u2192 dB");
}

void TestZevException::messages()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, message);
    try {
        thrower();
        QFAIL("nothing thrown");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
        QCOMPARE(QByteArray(e.what()), message.toUtf8());
    }
}

void TestZevException::subclassCaughtByOwnTypeInSameThread()
{
    bool caught = false;
    try {
        throw ChildNotFoundError(QStringLiteral("Output"), QStringLiteral("eq"));
    } catch (const TreeItemError &e) {
        // Caught by reference, so the object isn't sliced and dynamic_cast can still find its real
        // type.
        caught = dynamic_cast<const ChildNotFoundError *>(&e) != nullptr;
    }
    QVERIFY(caught);
}

void TestZevException::onlyRootCrossesThreads_data()
{
    messages_data();
}

void TestZevException::onlyRootCrossesThreads()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, message);

    QFuture<void> future = QtConcurrent::run(thrower);
    bool caughtAsRoot = false;
    try {
        // QtConcurrent keeps the exception from the pool thread and throws it again here.
        future.waitForFinished();
    } catch (const TreeItemError &) {
        // The root's handler would take a subclass first if it stood above this one, as handlers
        // are tried in order.
        QFAIL("a subclass crossed the thread");
    } catch (const ZevException &e) {
        caughtAsRoot = true;
        // The exact type check also finds subclasses that do not derive from TreeItemError.
        QCOMPARE(typeid(e), typeid(ZevException));
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    QVERIFY(caughtAsRoot);
}

void TestZevException::whatOutlivesCopies()
{
    const char *text = nullptr;
    ZevException outer(QStringLiteral("outer"));
    {
        ZevException inner(QStringLiteral("kept"));
        // inner dies at the end of this block, so outer must hold its own text for what() to stay
        // valid.
        outer = inner;
    }
    text = outer.what();
    QCOMPARE(QByteArray(text), QByteArray("kept"));
    std::unique_ptr<ZevException> copy(outer.clone());
    QCOMPARE(QByteArray(copy->what()), QByteArray("kept"));
}

QTEST_GUILESS_MAIN(TestZevException)
#include "tst_zevexception.moc"
