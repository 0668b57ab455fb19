/*
 * Checks that setBoolPropertyAndRepolish sets a boolean property and has the style unpolish and
 * polish the widget only when the value really changes. One test counts those calls with a proxy
 * style, the other watches a style sheet rule switch on and off.
 */
#include "guitest.h"
#include "repolish.h"

#include <QApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

// Counts what the helper asks of the style.
class CountingStyle : public QProxyStyle
{
public:
    // The proxy takes ownership of the Fusion style, and naming one keeps the counts independent
    // of the platform's style.
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Overriding this overload hides the others of the same name, hence the using declarations
    // below.
    void polish(QWidget *widget) override
    {
        ++polishes;
        QProxyStyle::polish(widget);
    }
    void unpolish(QWidget *widget) override
    {
        ++unpolishes;
        QProxyStyle::unpolish(widget);
    }
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    int polishes = 0;
    int unpolishes = 0;
};

} // namespace

class TestRepolish : public QObject
{
    Q_OBJECT

private slots:
    void repolishesOnlyOnChange_data();
    void repolishesOnlyOnChange();
    void styleSheetRuleFollowsProperty();
};

void TestRepolish::repolishesOnlyOnChange_data()
{
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("repolished");

    QTest::newRow("unset to true") << QVariant() << true << true;
    QTest::newRow("unset to false is no change") << QVariant() << false << false;
    QTest::newRow("false to true") << QVariant(false) << true << true;
    QTest::newRow("true to false") << QVariant(true) << false << true;
    QTest::newRow("true stays true") << QVariant(true) << true << false;
    // No change is seen as the text converts to true, so the property must stay a string.
    QTest::newRow("text \"true\" reads as true") << QVariant(QStringLiteral("true")) << true << false;
}

void TestRepolish::repolishesOnlyOnChange()
{
    QFETCH(QVariant, initial);
    QFETCH(bool, value);
    QFETCH(bool, repolished);

    // Declared before the label so that it is destroyed after it; setStyle does not take
    // ownership.
    CountingStyle style;
    QLabel label;
    label.setStyle(&style);
    if (initial.isValid())
        label.setProperty("important", initial);
    // Calls made during the setup must not count.
    style.polishes = style.unpolishes = 0;

    QCOMPARE(setBoolPropertyAndRepolish(&label, "important", value), value);
    QCOMPARE(label.property("important").toBool(), value);
    QCOMPARE(style.unpolishes, repolished ? 1 : 0);
    QCOMPARE(style.polishes, repolished ? 1 : 0);
    if (repolished)
        QCOMPARE(label.property("important"), QVariant(value));
    else if (initial.isValid())
        QCOMPARE(label.property("important"), initial);
}

// Qt does not re-evaluate property selectors when a property changes; the repolish makes the rule
// take effect.
void TestRepolish::styleSheetRuleFollowsProperty()
{
    QLabel label(QStringLiteral("choice"));
    label.setStyleSheet(QStringLiteral("QLabel[isUserChoice=\"true\"] { color: rgb(1, 2, 3); }"));
    // Showing polishes the label, so the plain colour is read with the sheet applied.
    label.show();
    const QColor plain = label.palette().color(QPalette::WindowText);
    QVERIFY(plain != QColor(1, 2, 3));

    setBoolPropertyAndRepolish(&label, "isUserChoice", true);
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(1, 2, 3));
    setBoolPropertyAndRepolish(&label, "isUserChoice", false);
    QCOMPARE(label.palette().color(QPalette::WindowText), plain);
}

SORVANE_GUITEST_MAIN(TestRepolish)
#include "tst_repolish.moc"
