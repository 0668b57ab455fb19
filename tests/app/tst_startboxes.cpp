#include "guitest.h"
#include "instancerecord.h"
#include "isolatedenvironment.h"
#include "modalfitcheck.h"
#include "startup.h"
#include "zevapplication.h"

#include <QtTest>

// The box of a later start that finds the user's instance through the record
// beside the data and cannot reach it, as the program shows it: before any
// window or style sheet exists, at 96 and 120 dpi. This process plays both:
// an open of the record of its own holds it as the other session's instance
// would, with no socket to hand over to.
class TestStartBoxes : public QObject
{
    Q_OBJECT

private slots:
    void alreadyRunningBoxShowsWhole_data();
    void alreadyRunningBoxShowsWhole();

private:
    ZevApplication *app() const { return static_cast<ZevApplication *>(QCoreApplication::instance()); }
};

void TestStartBoxes::alreadyRunningBoxShowsWhole_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 dpi") << 96;
    QTest::newRow("120 dpi") << 120;
}

void TestStartBoxes::alreadyRunningBoxShowsWhole()
{
    QFETCH(int, dpi);
    QString failure;
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    QVERIFY(app()->isRunning());
    QVERIFY(app()->foundThroughDataRecord());
    ModalFitCheck boxes(QStringLiteral("start-already-running-%1dpi").arg(dpi));
    QCOMPARE(handOverToRunningInstance(*app(), "raise"), -1);
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("TELV Sorvane Already Running")});
    QVERIFY2(boxes.clipped().isEmpty(), qPrintable(boxes.clipped().join(QLatin1Char('\n'))));
}

int main(int argc, char *argv[])
{
    IsolatedEnvironment environment;
    InstanceRecord otherSession(environment.appLocalData());
    if (otherSession.take(QString()) != InstanceRecord::Taken)
        qFatal("cannot play the other session's instance: %s", qPrintable(otherSession.errorString()));
    GuiTest::prepareApplication();
    ZevApplication application(QStringLiteral("TELV"), QStringLiteral("Sorvane"), argc, argv);
    GuiTest::configureApplication();
    application.claimSingleInstance();
    TestStartBoxes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startboxes.moc"
