// Crossover targets of outputs built from the crossover locks of a preset.

#include "crossoverlocks.h"
#include "addresstext.h"
#include "builtinresources.h"
#include "devicepreset.h"
#include "orvcrossovertargets.h"
#include "presetdescription.h"
#include "zevexception.h"

#include <QtTest>

#include <memory>

namespace {

// One crossover lock: the lower and upper output it joins, its overlap
// compensation and ratio.
using Lock = CrossoverLock;
using Locks = CrossoverLocks;

// Expected text of a crossover FIR address. Output 2 gives /device[0]/output[2]/crossover-fir[0];
// both the target's own address and its neighbours' are compared in this form.
QString target(int output)
{
    return QStringLiteral("/device[0]/output[%1]/crossover-fir[0]").arg(output);
}

// "lower=<address>@<ratio> upper=<address>@<ratio>", "-" for a missing side.
QString summary(const ZevAlgo::ChannelCrossoverTarget &t)
{
    // QString::number() prints six significant digits by default, so a ratio computed as 1 - 0.3
    // reads "0.7" and floating-point rounding cannot make the text comparison fail.
    const QString lower = t.hasLowerNeighbour()
        ? t.lowerNeighbourAddress().toString() + QLatin1Char('@') + QString::number(t.lowerRatio())
        : QStringLiteral("-");
    const QString upper = t.hasUpperNeighbour()
        ? t.upperNeighbourAddress().toString() + QLatin1Char('@') + QString::number(t.upperRatio())
        : QStringLiteral("-");
    return QStringLiteral("lower=%1 upper=%2").arg(lower, upper);
}

} // namespace

// Lets Locks travel through the columns of a test table, which addColumn() and QFETCH need. The
// macro specialises a Qt template and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Locks)

class TestCrossoverTargets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void lockForOutput_data();
    void lockForOutput();
    void targets_data();
    void targets();
    void lockToMissingOutputAddsNoOverlap();
    void missingOutputThrows();

private:
    // A preset of the ORV description (no rules) with the outputs and locks.
    std::unique_ptr<DevicePreset> presetWith(int outputs, const Locks &locks) const;

    // Presets get this as a raw pointer, so it has to outlive them. It does, because each test
    // holds its preset in a local variable.
    std::unique_ptr<PresetDescription> m_description;
};

// Qt Test runs this once before the first test. The built-in descriptions are set up first, then
// the description is read from its resource path.
void TestCrossoverTargets::initTestCase()
{
    initBuiltinDescriptions();
    m_description = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
}

// The locks are written as given, with no check against the output count, so a test can ask for a
// lock to an output that the preset lacks.
std::unique_ptr<DevicePreset> TestCrossoverTargets::presetWith(int outputs, const Locks &locks) const
{
    auto preset = std::make_unique<DevicePreset>(m_description.get());
    preset->setOutputCount(outputs);
    writeCrossoverLocks(preset.get(), locks);
    return preset;
}

// With "side" true the search is for a lock that has the output as its lower one, with false as
// its upper one. "otherCrossoverFir" is then the FIR at the opposite end of that lock.
void TestCrossoverTargets::lockForOutput_data()
{
    QTest::addColumn<Locks>("locks");
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("side");
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("otherCrossoverFir");

    const Locks chain{{0, 1, true, 0.5}, {1, 2, true, 0.5}};
    QTest::newRow("upper output of lock 0") << chain << 1 << false << "/device[0]/xover-lock[0]" << target(0);
    QTest::newRow("lower output of lock 1") << chain << 1 << true << "/device[0]/xover-lock[1]" << target(2);
    QTest::newRow("lowest output is no upper output") << chain << 0 << false << "" << "";
    QTest::newRow("highest output is no lower output") << chain << 2 << true << "" << "";
    // Output 2 is the upper output of both locks, and the lower lock number is expected to win.
    QTest::newRow("first of two locks") << Locks{{0, 2, true, 0.5}, {1, 2, true, 0.5}} << 2 << false
                                        << "/device[0]/xover-lock[0]" << target(0);
    // An entry of -1 stands for no output, so output 0 must not be taken for it.
    QTest::newRow("unmapped entries match no output") << Locks{{-1, -1, true, 0.5}} << 0 << true << "" << "";
    QTest::newRow("no locks") << Locks{} << 0 << true << "" << "";
}

void TestCrossoverTargets::lockForOutput()
{
    QFETCH(Locks, locks);
    QFETCH(int, output);
    QFETCH(bool, side);
    QFETCH(QString, lock);
    QFETCH(QString, otherCrossoverFir);

    const auto preset = presetWith(3, locks);
    const TreeItemAddress found = Orv::xoverLockForOutput(preset.get(), output, side);
    QCOMPARE(found.toString(), lock);
    // An empty address means that no lock was found, so there is no opposite end to ask for.
    if (!found.isEmpty())
        QCOMPARE(Orv::lockSideCrossoverFir(preset.get(), found, side).toString(), otherCrossoverFir);
}

// A lock with ratio r gives its upper output r as lower ratio and its lower output 1 - r as upper
// ratio. With {0, 1, true, 0.3}, output 0 gets 0.7 towards output 1, and output 1 gets 0.3 towards
// output 0.
void TestCrossoverTargets::targets_data()
{
    QTest::addColumn<int>("outputs");
    QTest::addColumn<Locks>("locks");
    QTest::addColumn<QStringList>("summaries");

    QTest::newRow("overlap on, ratio 0.3")
        << 3 << Locks{{0, 1, true, 0.3}}
        << QStringList{"lower=- upper=" + target(1) + "@0.7", "lower=" + target(0) + "@0.3 upper=-",
                       "lower=- upper=-"};
    QTest::newRow("overlap off") << 3 << Locks{{0, 1, false, 0.3}}
                                 << QStringList{"lower=- upper=-", "lower=- upper=-", "lower=- upper=-"};
    QTest::newRow("no locks") << 2 << Locks{} << QStringList{"lower=- upper=-", "lower=- upper=-"};
    // Output 1 sits in both locks: it is the upper output of lock 0, which gives 0.25, and the
    // lower output of lock 1, which gives 1 - 0.6 = 0.4.
    QTest::newRow("chain of two locks")
        << 3 << Locks{{0, 1, true, 0.25}, {1, 2, true, 0.6}}
        << QStringList{"lower=- upper=" + target(1) + "@0.75",
                       "lower=" + target(0) + "@0.25 upper=" + target(2) + "@0.4",
                       "lower=" + target(1) + "@0.6 upper=-"};
    QTest::newRow("only one side compensated")
        << 3 << Locks{{0, 1, false, 0.25}, {1, 2, true, 0.6}}
        << QStringList{"lower=- upper=-", "lower=- upper=" + target(2) + "@0.4",
                       "lower=" + target(1) + "@0.6 upper=-"};
    // Neighbours need not be mutual. Output 2 takes lock 0 and so names output 0, while output 1
    // still finds lock 1 and names output 2 with 1 - 0.9 = 0.1.
    QTest::newRow("lower lock number wins")
        << 3 << Locks{{0, 2, true, 0.2}, {1, 2, true, 0.9}}
        << QStringList{"lower=- upper=" + target(2) + "@0.8", "lower=- upper=" + target(2) + "@0.1",
                       "lower=" + target(0) + "@0.2 upper=-"};
    // The search for output 2 stops at lock 0, whose compensation is off, and does not go on to
    // lock 1. Output 1 finds lock 1 as its own first match and keeps its overlap.
    QTest::newRow("first lock found decides, even when off")
        << 3 << Locks{{0, 2, false, 0.2}, {1, 2, true, 0.9}}
        << QStringList{"lower=- upper=-", "lower=- upper=" + target(2) + "@0.1", "lower=- upper=-"};
    // Lower and upper follow the fields of the lock, not the output numbers, so output 1 is the
    // lower neighbour of output 0 here.
    QTest::newRow("outputs in reverse order")
        << 2 << Locks{{1, 0, true, 0.5}}
        << QStringList{"lower=" + target(1) + "@0.5 upper=-", "lower=- upper=" + target(0) + "@0.5"};
}

void TestCrossoverTargets::targets()
{
    QFETCH(int, outputs);
    QFETCH(Locks, locks);
    QFETCH(QStringList, summaries);

    const auto preset = presetWith(outputs, locks);
    QCOMPARE(preset->outputCount(), outputs);
    for (int output = 0; output < outputs; ++output) {
        const ZevAlgo::ChannelCrossoverTarget t = Orv::crossoverTargetForOutput(preset.get(), output);
        QCOMPARE(t.crossoverFirAddress().toString(), target(output));
        QCOMPARE(summary(t), summaries.at(output));
    }
}

void TestCrossoverTargets::lockToMissingOutputAddsNoOverlap()
{
    const auto preset = presetWith(2, Locks{{0, 5, true, 0.5}});
    // This must come before the call that warns. Qt Test also fails the test if the announced
    // message never arrives, so the line checks the warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignores the overlap with missing"));
    const ZevAlgo::ChannelCrossoverTarget t = Orv::crossoverTargetForOutput(preset.get(), 0);
    QCOMPARE(summary(t), QStringLiteral("lower=- upper=-"));
}

void TestCrossoverTargets::missingOutputThrows()
{
    const auto preset = presetWith(2, Locks{});
    // Outputs count from 0, so 2 is the first number past the end of a preset with two outputs. A
    // missing output that is asked for directly throws, unlike one that is merely named by a lock.
    QVERIFY_EXCEPTION_THROWN(Orv::crossoverTargetForOutput(preset.get(), 2), ChildNotFoundError);
}

// The test class is declared in a .cpp file, so the code that moc generates for its Q_OBJECT has
// to be included here, after the class.
QTEST_GUILESS_MAIN(TestCrossoverTargets)
#include "tst_crossovertargets.moc"
