#include "orvrulesfixtures.h"
#include "presetvalueor.h"
#include "treeitem.h"

#include <QtTest>

class TestPresetValueOr : public QObject
{
    Q_OBJECT

private slots:
    void readsOrFallsBack_data();
    void readsOrFallsBack();
};

void TestPresetValueOr::readsOrFallsBack_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("withPreset");
    QTest::addColumn<bool>("boolFallback");
    QTest::addColumn<bool>("expectedBool");
    QTest::addColumn<int>("expectedInt");

    QTest::newRow("bool item") << "/device[0]/auto-pre-delay[0]" << true << false << true << 1;
    QTest::newRow("int item") << "/device[0]/output[0]/delay[0]" << true << false << true << 6;
    QTest::newRow("enumerated item reads its position")
        << "/device[0]/output[0]/limiter-type[0]" << true << false << true << 3;
    // A non-empty text other than "0" and "false" converts to true.
    QTest::newRow("text that is no number") << "/device[0]/name[0]" << true << false << true << 0;
    QTest::newRow("missing item") << "/device[0]/output[3]/delay[0]" << true << true << true << 0;
    QTest::newRow("pattern index") << "/device[0]/output[-1]/delay[0]" << true << true << true << 0;
    QTest::newRow("empty address") << "" << true << true << true << 0;
    QTest::newRow("no preset") << "/device[0]/auto-pre-delay[0]" << false << true << true << 0;
    QTest::newRow("context without context") << "/context[0]/device-type-id[0]" << true << true
                                             << true << 0;
}

void TestPresetValueOr::readsOrFallsBack()
{
    QFETCH(QString, address);
    QFETCH(bool, withPreset);
    QFETCH(bool, boolFallback);
    auto preset = makeOrvPreset(1);
    preset->item(out(0, {"delay"}))->setValue(6);
    const DevicePreset *p = withPreset ? preset.get() : nullptr;
    const TreeItemAddress a = addressFromText(address);

    QTEST(boolValueOr(p, a, boolFallback), "expectedBool");
    QTEST(intValueOr(p, a, 0), "expectedInt");
    if (!withPreset || !preset->hasItem(a))
        QCOMPARE(intValueOr(p, a, -7), -7);
}

QTEST_GUILESS_MAIN(TestPresetValueOr)
#include "tst_presetvalueor.moc"
