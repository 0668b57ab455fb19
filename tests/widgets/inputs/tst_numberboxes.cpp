// Numbers typed or pasted under the locales of users with a decimal comma
// (and, the other way round, with a decimal point): what the number boxes
// make of a dot, a comma, thousands, blanks, minus signs and exponents.
#include "cautiousdoublespinbox.h"
#include "cautiousspinbox.h"
#include "frequencydoublespinbox.h"
#include "guitest.h"
#include "numberdoublespinbox.h"
#include "numberspinbox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>

#include <memory>

namespace {

enum class Box { Number, Cautious, Frequency, WholeNumber, CautiousWholeNumber };

// The box as a form holds it, in the default locale of the moment: a
// suffix, room for large numbers, and a value the rows never type.
std::unique_ptr<QAbstractSpinBox> makeBox(Box kind)
{
    switch (kind) {
    case Box::Number:
    case Box::Cautious: {
        std::unique_ptr<QDoubleSpinBox> box(kind == Box::Number ? static_cast<QDoubleSpinBox *>(new NumberDoubleSpinBox)
                                                                 : new CautiousDoubleSpinBox);
        box->setDecimals(2);
        box->setRange(-100000, 100000);
        box->setSuffix(QStringLiteral(" dB"));
        box->setValue(7);
        return box;
    }
    case Box::Frequency: {
        auto box = std::make_unique<FrequencyDoubleSpinBox>();
        box->setRange(10, 24000);
        box->setValue(1000);
        return box;
    }
    case Box::WholeNumber:
    case Box::CautiousWholeNumber: {
        std::unique_ptr<QSpinBox> box(kind == Box::WholeNumber ? static_cast<QSpinBox *>(new NumberSpinBox)
                                                               : new CautiousSpinBox);
        box->setRange(-100000, 100000);
        box->setSuffix(QStringLiteral(" smp"));
        box->setValue(7);
        return box;
    }
    }
    return nullptr;
}

double valueOf(const QAbstractSpinBox *box)
{
    if (const auto *whole = qobject_cast<const QSpinBox *>(box))
        return whole->value();
    return qobject_cast<const QDoubleSpinBox *>(box)->value();
}

// The number the user sees, without the suffix.
QString numberText(const QAbstractSpinBox *box)
{
    QString text = box->findChild<QLineEdit *>()->text();
    const auto *whole = qobject_cast<const QSpinBox *>(box);
    const QString suffix = whole ? whole->suffix() : qobject_cast<const QDoubleSpinBox *>(box)->suffix();
    if (text.endsWith(suffix))
        text.chop(suffix.size());
    return text;
}

// Types the text key by key. A character without a key of its own (the
// minus sign U+2212, a narrow blank) comes as a key event with its text
// only, as an input method or a compose key sends it.
void typeText(QLineEdit *edit, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::sendEvent(edit, &release);
    }
}

} // namespace

Q_DECLARE_METATYPE(Box)

class TestNumberBoxes : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void typedNumbers_data();
    void typedNumbers();
};

void TestNumberBoxes::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestNumberBoxes::typedNumbers_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("typed");
    // The value once Enter is pressed; a refused text leaves the value the
    // box had before (7, the frequency box 1000).
    QTest::addColumn<double>("value");

    const double kept = 7;
    for (const char *locale : {"de_DE", "fr_FR"}) {
        const auto row = [locale](const char *what) -> QTestData & {
            return QTest::addRow("%s, %s", locale, what);
        };
        // The other mark stands for the comma.
        row("0.9") << locale << Box::Number << "0.9" << 0.9;
        row("-3.5") << locale << Box::Number << "-3.5" << -3.5;
        row("2,5") << locale << Box::Number << "2,5" << 2.5;
        row("20000") << locale << Box::Number << "20000" << 20000.0;
        // Thousands or a decimal point? Neither is taken.
        row("20.000") << locale << Box::Number << "20.000" << kept;
        row("1.000,5") << locale << Box::Number << "1.000,5" << kept;
        // The other mark with decimals the box does not have.
        row("20.5 in a frequency box") << locale << Box::Frequency << "20.5" << 1000.0;
        // The boxes built on it read alike.
        row("0.9 in a cautious box") << locale << Box::Cautious << "0.9" << 0.9;
        row("-3.5 in a cautious box") << locale << Box::Cautious << "-3.5" << -3.5;
        row("20000 in a frequency box") << locale << Box::Frequency << "20000" << 20000.0;
        row("20.000 in a frequency box") << locale << Box::Frequency << "20.000" << 1000.0;
        // A mark in a box of whole numbers is refused, not dropped ("0.9"
        // once gave 9).
        row("0.9 in a whole number box") << locale << Box::WholeNumber << "0.9" << kept;
        row("-3.5 in a whole number box") << locale << Box::WholeNumber << "-3.5" << kept;
        row("2,5 in a whole number box") << locale << Box::WholeNumber << "2,5" << kept;
        row("20000 in a whole number box") << locale << Box::WholeNumber << "20000" << 20000.0;
        row("20.000 in a cautious whole number box") << locale << Box::CautiousWholeNumber << "20.000" << kept;
        row("20000 in a cautious whole number box") << locale << Box::CautiousWholeNumber << "20000" << 20000.0;
        // The typographic minus sign of web pages and PDFs is a minus sign
        // (U+2212 "0.9" once gave -9), also key by key.
        row("U+2212 0.9") << locale << Box::Number << "\u22120.9" << -0.9;
        row("U+2212 1.5") << locale << Box::Number << "\u22121.5" << -1.5;
        row("U+2212 2,5") << locale << Box::Number << "\u22122,5" << -2.5;
        row("U+2212 6e4") << locale << Box::Number << "\u22126e4" << -60000.0;
        row("U+2212 1.000,5") << locale << Box::Number << "\u22121.000,5" << kept;
        row("U+2212 15 in a whole number box") << locale << Box::WholeNumber << "\u221215" << -15.0;
        row("U+2212 1.5 in a whole number box") << locale << Box::WholeNumber << "\u22121.5" << kept;
        row("U+2212 1.000 in a whole number box") << locale << Box::WholeNumber << "\u22121.000" << kept;
        // An exponent follows the same mark rules ("1.5e3" once gave 15000).
        row("1.5e3 in a frequency box") << locale << Box::Frequency << "1.5e3" << 1500.0;
        row("2.5e1 in a frequency box") << locale << Box::Frequency << "2.5e1" << 25.0;
        row("1,5e3") << locale << Box::Number << "1,5e3" << 1500.0;
        row("2,5E-1") << locale << Box::Number << "2,5E-1" << 0.25;
        row("1.500e3") << locale << Box::Number << "1.500e3" << kept;
        row("1.5e, no exponent yet") << locale << Box::Number << "1.5e" << kept;
        row("1.5e3 in a whole number box") << locale << Box::WholeNumber << "1.5e3" << kept;
        // Signs in odd places, with a mark the box would drop.
        row(".+20.000") << locale << Box::Number << ".+20.000" << kept;
        row("20.000-") << locale << Box::Number << "20.000-" << kept;
    }
    // Blanks between thousands read as they always did.
    QTest::newRow("fr_FR, 20 000 with a narrow blank") << "fr_FR" << Box::Number << "20\u202f000" << 20000.0;
    QTest::newRow("fr_FR, 20 000,5 with a narrow blank") << "fr_FR" << Box::Number << "20\u202f000,5" << 20000.5;
    // The mirror: a comma under a dot locale.
    for (const char *locale : {"en_US", "C"}) {
        const auto row = [locale](const char *what) -> QTestData & {
            return QTest::addRow("%s, %s", locale, what);
        };
        row("2,5") << locale << Box::Number << "2,5" << 2.5;
        row("0.9") << locale << Box::Number << "0.9" << 0.9;
        row("20,000") << locale << Box::Number << "20,000" << kept;
        row("1,000.5") << locale << Box::Number << "1,000.5" << kept;
        row("1.5 in a whole number box") << locale << Box::WholeNumber << "1.5" << kept;
        row("U+2212 2,5") << locale << Box::Number << "\u22122,5" << -2.5;
        row("U+2212 12,34") << locale << Box::Number << "\u221212,34" << -12.34;
        row("U+2212 0.9") << locale << Box::Number << "\u22120.9" << -0.9;
        row("U+2212 1,000.5") << locale << Box::Number << "\u22121,000.5" << kept;
        row("U+2212 1,5 in a whole number box") << locale << Box::WholeNumber << "\u22121,5" << kept;
        row("U+2212 15 in a whole number box") << locale << Box::WholeNumber << "\u221215" << -15.0;
        row("1,5e3 in a frequency box") << locale << Box::Frequency << "1,5e3" << 1500.0;
        row("1.5e3") << locale << Box::Number << "1.5e3" << 1500.0;
        row("U+2212 6,5e4") << locale << Box::Number << "\u22126,5e4" << -65000.0;
        row("1,500e3") << locale << Box::Number << "1,500e3" << kept;
        row(",+20,000") << locale << Box::Number << ",+20,000" << kept;
    }
}

// Typed key by key as the user types, and pasted at once, then Enter; with
// keyboard tracking, which takes the values of the text on the way ("20" of
// "20.000"), and without.
void TestNumberBoxes::typedNumbers()
{
    QFETCH(QString, locale);
    QFETCH(Box, box);
    QFETCH(QString, typed);
    QFETCH(double, value);
    QLocale::setDefault(QLocale(locale));

    for (const bool pasted : {false, true}) {
        for (const bool tracking : {false, true}) {
            const QString way = QStringLiteral("%1, tracking %2").arg(pasted ? "pasted" : "typed").arg(tracking);
            const std::unique_ptr<QAbstractSpinBox> spinBox = makeBox(box);
            QCOMPARE(spinBox->locale().name(), QLocale(locale).name());
            spinBox->setKeyboardTracking(tracking);
            QVERIFY(GuiTest::showActive(spinBox.get()));
            spinBox->setFocus();
            QTRY_VERIFY(spinBox->hasFocus());
            spinBox->selectAll();
            QLineEdit *edit = spinBox->findChild<QLineEdit *>();
            if (pasted) {
                QGuiApplication::clipboard()->setText(typed);
                QTest::keySequence(edit, QKeySequence::Paste);
            } else {
                typeText(edit, typed);
            }
            // Every character stays where the user put it; but the toolkit
            // trims a blank group separator typed at the end ("20 " of
            // "20 000"), and the frequency box with keyboard tracking
            // writes each value it takes in its own form (its suffix
            // follows the value).
            const QLocale boxLocale = spinBox->locale();
            QString shown = typed;
            if (!pasted && boxLocale.groupSeparator().isSpace())
                shown.remove(boxLocale.groupSeparator());
            const QString ownForm =
                boxLocale.toString(valueOf(spinBox.get()), 'f', 0).remove(boxLocale.groupSeparator());
            QVERIFY2(numberText(spinBox.get()) == shown
                         || (box == Box::Frequency && tracking && numberText(spinBox.get()) == ownForm),
                     qPrintable(QStringLiteral("%1: \"%2\" shown").arg(way, numberText(spinBox.get()))));
            QTest::keyClick(edit, Qt::Key_Enter);
            QVERIFY2(qFuzzyCompare(valueOf(spinBox.get()), value),
                     qPrintable(QStringLiteral("%1: %2 instead of %3").arg(way).arg(valueOf(spinBox.get())).arg(value)));
            // The box shows the number it holds.
            const int decimals = box == Box::Number || box == Box::Cautious ? 2 : 0;
            QCOMPARE(numberText(spinBox.get()),
                     spinBox->locale().toString(value, 'f', decimals).remove(spinBox->locale().groupSeparator()));
        }
    }
}

SORVANE_GUITEST_MAIN(TestNumberBoxes)
#include "tst_numberboxes.moc"
