// The text-import dialog over a real importer: its form, the controls
// driving the importer, OK only at "Ready", the status line, the displays and
// the preview; the columns and the preview whole at 96 and 120 dpi;
// pictures at "Ready" and at a refusal.
#include "curveplotcurve.h"
#include "guitest.h"
#include "measurementimportcurveplot.h"
#include "stringtablemodel.h"
#include "stylesheet.h"
#include "textfit.h"
#include "textfilecurveimportdialog.h"
#include "textfilecurveimporter.h"
#include "windowfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// A header line, then `rows` rows "f;level;phase" (German decimal comma,
// level in dB SPL) of a gentle band pass from 0 to 24 kHz, then "END".
QByteArray germanTable(int rows)
{
    QStringList lines{QStringLiteral("Frequenz;Pegel;Phase")};
    for (int i = 0; i < rows; ++i) {
        const double f = 24000.0 * i / (rows - 1);
        const double level = 90.0 + 10.0 * std::exp(-std::pow(std::log10(std::max(f, 1.0) / 1500.0), 2.0));
        lines << QStringLiteral("%1;%2;%3")
                     .arg(QString::number(f, 'f', 4), QString::number(level, 'f', 3), QString::number(-f / 100.0, 'f', 2))
                     .replace(QLatin1Char('.'), QLatin1Char(','));
    }
    lines << QStringLiteral("END") << QStringLiteral("exported by the measuring program");
    return lines.join(QLatin1Char('\n')).toLatin1() + '\n';
}

// The same band pass as a comma separated table with dots under a caption
// line of three fields: at the dialog's first settings (header lines 0,
// "Comma", "Dot") the caption is the first row of three columns, and the
// file does not read until the header line is skipped.
QByteArray captionedCsvTable(int rows)
{
    QStringList lines{QStringLiteral("Frequency [Hz],Magnitude [dB],Phase [deg]")};
    for (int i = 0; i < rows; ++i) {
        const double f = 24000.0 * i / (rows - 1);
        const double level = 90.0 + 10.0 * std::exp(-std::pow(std::log10(std::max(f, 1.0) / 1500.0), 2.0));
        lines << QStringLiteral("%1,%2,%3")
                     .arg(QString::number(f, 'f', 4), QString::number(level, 'f', 3), QString::number(-f / 100.0, 'f', 2));
    }
    return lines.join(QLatin1Char('\n')).toLatin1() + '\n';
}

} // namespace

class TestTextFileCurveImportDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void controlsDriveTheImporter();
    void okOnlyWhenReady();
    void valueOutOfRangeNamesItsRow();
    void longerRowNamesItsRow();
    void wholeAtEveryResolution_data();
    void wholeAtEveryResolution();
    void pictures();

private:
    template<typename T>
    T *child(const char *name) const
    {
        return m_dialog->findChild<T *>(QLatin1String(name));
    }
    QPushButton *okButton() const { return child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok); }
    // Sets the controls as a user would for the German table.
    void chooseGermanSettings();

    QTemporaryDir m_dir;
    std::unique_ptr<TextFileCurveImporter> m_importer;
    std::unique_ptr<TextFileCurveImportDialog> m_dialog;
};

void TestTextFileCurveImportDialog::init()
{
    QVERIFY(m_dir.isValid());
    QFile file(m_dir.filePath(QStringLiteral("Messung.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(germanTable(1025));
    file.close();
    m_importer = std::make_unique<TextFileCurveImporter>(file.fileName());
    QVERIFY(m_importer->isLoaded());
    m_dialog = std::make_unique<TextFileCurveImportDialog>(m_importer.get());
}

void TestTextFileCurveImportDialog::cleanup()
{
    m_dialog.reset();
    m_importer.reset();
}

void TestTextFileCurveImportDialog::chooseGermanSettings()
{
    child<QSpinBox>("headerLinesSpinBox")->setValue(1);
    child<QComboBox>("columnSeparatorBox")->setCurrentIndex(1);
    child<QComboBox>("decimalMarkBox")->setCurrentIndex(1);
    child<QComboBox>("columnsBox")->setCurrentIndex(2);
    child<QCheckBox>("ignoreFooterBox")->setChecked(true);
}

void TestTextFileCurveImportDialog::form()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Importing Curve from Text File ..."));
    QCOMPARE(m_dialog->size(), QSize(780, 385));

    auto *header = child<QSpinBox>("headerLinesSpinBox");
    QCOMPARE(header->minimum(), 0);
    QCOMPARE(header->maximum(), 99);
    QCOMPARE(header->value(), 0);
    const auto items = [](QComboBox *box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    };
    QCOMPARE(items(child<QComboBox>("columnSeparatorBox")), (QStringList{"Comma", "Semicolon", "White Space"}));
    QCOMPARE(items(child<QComboBox>("decimalMarkBox")), (QStringList{"Dot", "Comma"}));
    QCOMPARE(items(child<QComboBox>("columnsBox")),
             (QStringList{"Frequency/Real/Imag", "Frequency/Magnitude[Pa]/Phase", "Frequency/Magnitude[dB]/Phase"}));
    auto *rate = child<QDoubleSpinBox>("sampleRateBox");
    QVERIFY(rate->isReadOnly());
    QCOMPARE(rate->buttonSymbols(), QAbstractSpinBox::NoButtons);
    QCOMPARE(rate->decimals(), 1);
    QCOMPARE(rate->maximum(), 1000.0);
    QCOMPARE(rate->suffix(), QStringLiteral(" kHz"));
    auto *lines = child<QSpinBox>("numberOfLinesBox");
    QVERIFY(lines->isReadOnly());
    QCOMPARE(lines->maximum(), 9999999);
    QVERIFY(!child<QCheckBox>("ignoreFooterBox")->isChecked());
    QVERIFY(child<MeasurementImportCurvePlot>("plot")->maximumSize().boundedTo(QSize(1000, 200)) == QSize(1000, 200));
    QCOMPARE(child<QPlainTextEdit>("headerDisplay")->toolTip(), QStringLiteral("ignored header content"));
    QCOMPARE(child<QTableView>("tableView")->toolTip(), QStringLiteral("evaluated data"));
    QCOMPARE(child<QTableView>("tableView")->model(), m_importer->model());
    QCOMPARE(child<QPlainTextEdit>("footerDisplay")->toolTip(), QStringLiteral("ignored footer content"));
    QVERIFY(child<QPlainTextEdit>("footerDisplay")->isHidden());
    QCOMPARE(child<QSplitter>("splitter")->count(), 3);
    QVERIFY(!okButton()->isEnabled());
    // The header line of one field cannot be columns.
    QCOMPARE(child<QLabel>("statusLabel")->text(), QStringLiteral("Required columns are not identified"));
    QCOMPARE(child<QLabel>("statusLabel")->styleSheet(), QStringLiteral("color: #ff0000"));
    QCOMPARE(rate->value(), 0.0);
    QCOMPARE(lines->value(), 0);
}

void TestTextFileCurveImportDialog::controlsDriveTheImporter()
{
    QSignalSpy results(m_importer.get(), &TextFileCurveImporter::resultChanged);
    child<QSpinBox>("headerLinesSpinBox")->setValue(1);
    QCOMPARE(child<QPlainTextEdit>("headerDisplay")->toPlainText(), QStringLiteral("Frequenz;Pegel;Phase"));
    child<QComboBox>("columnSeparatorBox")->setCurrentIndex(2);
    child<QComboBox>("columnSeparatorBox")->setCurrentIndex(1);
    child<QComboBox>("decimalMarkBox")->setCurrentIndex(1);
    QCOMPARE(m_importer->status(), TextFileCurveImporter::NotNumeric);
    child<QComboBox>("columnsBox")->setCurrentIndex(2);
    QCOMPARE(m_importer->model()->headerSet(), 2);
    QCOMPARE(m_importer->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Magnitude [dB]"));
    child<QCheckBox>("ignoreFooterBox")->setChecked(true);
    QCOMPARE(results.count(), 6);
    QVERIFY(!child<QPlainTextEdit>("footerDisplay")->isHidden());
    QCOMPARE(child<QPlainTextEdit>("footerDisplay")->toPlainText(),
             QStringLiteral("END\nexported by the measuring program\n"));
    QCOMPARE(m_importer->status(), TextFileCurveImporter::Ready);
    QCOMPARE(m_importer->model()->rowCount(), 1025);
    QCOMPARE(child<QDoubleSpinBox>("sampleRateBox")->value(), 48.0);
    QCOMPARE(child<QSpinBox>("numberOfLinesBox")->value(), 1025);
    // The preview shows the levels of the table (its dB column), bin 0 moved
    // below bin 1 for the logarithmic axis.
    const CurvePlotCurve *curve = child<MeasurementImportCurvePlot>("plot")->curve();
    QCOMPARE(int(curve->dataSize()), 1025);
    QCOMPARE(curve->sample(1).x(), 23.4375);
    QVERIFY(std::abs(curve->sample(64).y() - 100.0) < 0.01); // 1500 Hz: the peak of 100 dB

    child<QCheckBox>("ignoreFooterBox")->setChecked(false);
    QVERIFY(child<QPlainTextEdit>("footerDisplay")->isHidden());
    QCOMPARE(m_importer->status(), TextFileCurveImporter::NotNumeric);
    QCOMPARE(int(curve->dataSize()), 0);
    QCOMPARE(child<QDoubleSpinBox>("sampleRateBox")->value(), 0.0);
}

void TestTextFileCurveImportDialog::okOnlyWhenReady()
{
    auto *status = child<QLabel>("statusLabel");
    chooseGermanSettings();
    QVERIFY(okButton()->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("Ready for import"));
    QCOMPARE(status->styleSheet(), QString());

    // Each refusal disables OK and shows its text in red.
    const QList<QPair<std::function<void()>, QString>> steps{
        // A dot: no row is numbers, so all of them are footer.
        {[this] { child<QComboBox>("decimalMarkBox")->setCurrentIndex(0); }, QStringLiteral("Too few samples found")},
        {[this] { child<QCheckBox>("ignoreFooterBox")->setChecked(false); },
         QStringLiteral("Some values couldn't be identified as numbers")},
        {[this] { child<QComboBox>("decimalMarkBox")->setCurrentIndex(1); },
         QStringLiteral("Some values couldn't be identified as numbers")},
        {[this] { child<QCheckBox>("ignoreFooterBox")->setChecked(true); }, QStringLiteral("Ready for import")},
        {[this] { child<QComboBox>("columnSeparatorBox")->setCurrentIndex(2); },
         QStringLiteral("Required columns are not identified")},
        {[this] { child<QComboBox>("columnSeparatorBox")->setCurrentIndex(1); }, QStringLiteral("Ready for import")},
        {[this] { child<QSpinBox>("headerLinesSpinBox")->setValue(2); },
         QStringLiteral("Number of samples needs to be 2^N+1")},
        {[this] { child<QSpinBox>("headerLinesSpinBox")->setValue(1); }, QStringLiteral("Ready for import")},
    };
    for (const auto &step : steps) {
        step.first();
        QCOMPARE(status->text(), step.second);
        const bool ready = step.second == QLatin1String("Ready for import");
        QCOMPARE(okButton()->isEnabled(), ready);
        QCOMPARE(status->styleSheet(), ready ? QString() : QStringLiteral("color: #ff0000"));
    }

    QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
    okButton()->click();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(m_importer->result().first.size(), 1025);
}

// A level beyond single precision would only fail when stored: the status
// line names its row and the file's line instead, and OK stays off.
void TestTextFileCurveImportDialog::valueOutOfRangeNamesItsRow()
{
    QList<QByteArray> lines = germanTable(1025).split('\n');
    QList<QByteArray> fields = lines[100].split(';');
    fields[1] = "1e300";
    lines[100] = fields.join(';');
    QFile file(m_dir.filePath(QStringLiteral("Spitze.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
    file.close();
    m_dialog.reset();
    m_importer = std::make_unique<TextFileCurveImporter>(file.fileName());
    m_dialog = std::make_unique<TextFileCurveImportDialog>(m_importer.get());

    chooseGermanSettings();
    auto *status = child<QLabel>("statusLabel");
    QCOMPARE(status->text(), QStringLiteral("Value out of range in row 100 (line 101 of the file)"));
    QCOMPARE(status->styleSheet(), QStringLiteral("color: #ff0000"));
    QVERIFY(!okButton()->isEnabled());
    QCOMPARE(int(child<MeasurementImportCurvePlot>("plot")->curve()->dataSize()), 0);
    QCOMPARE(child<QDoubleSpinBox>("sampleRateBox")->value(), 0.0);

    m_dialog->setStyleSheet(loadStyleSheet());
    QVERIFY(GuiTest::showActive(m_dialog.get()));
    QVERIFY(!GuiTest::saveScreenshot(m_dialog.get(), QStringLiteral("textfilecurveimportdialog-out-of-range")).isEmpty());

    // The same row read as Pa: a magnitude of 1e300 does not fit either.
    child<QComboBox>("columnsBox")->setCurrentIndex(1);
    QCOMPARE(status->text(), QStringLiteral("Value out of range in row 100 (line 101 of the file)"));
}

// A comma separated table with decimal commas whose first row holds whole
// numbers: the later rows split into five fields. The status line names the
// first of them, whole, and OK stays off.
void TestTextFileCurveImportDialog::longerRowNamesItsRow()
{
    QStringList lines{QStringLiteral("0,0,0")};
    for (int i = 1; i < 1025; ++i)
        lines << QStringLiteral("%1,90,5,-%2,25").arg(i * 20).arg(i % 180);
    QFile file(m_dir.filePath(QStringLiteral("Komma.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join(QLatin1Char('\n')).toLatin1() + '\n');
    file.close();
    m_dialog.reset();
    m_importer = std::make_unique<TextFileCurveImporter>(file.fileName());
    m_dialog = std::make_unique<TextFileCurveImportDialog>(m_importer.get());

    child<QComboBox>("decimalMarkBox")->setCurrentIndex(1);
    auto *status = child<QLabel>("statusLabel");
    QCOMPARE(status->text(), QStringLiteral("5 fields instead of 3 in row 2 (line 2 of the file)"));
    QVERIFY(!okButton()->isEnabled());

    m_dialog->setStyleSheet(loadStyleSheet());
    QVERIFY(GuiTest::showActive(m_dialog.get()));
    GuiTest::TextFitCheck check;
    QStringList clipped;
    for (const GuiTest::ClippedText &text : check.clippedTexts(status))
        clipped << text.toString();
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    QVERIFY(!GuiTest::saveScreenshot(m_dialog.get(), QStringLiteral("textfilecurveimportdialog-longer-row")).isEmpty());
}

void TestTextFileCurveImportDialog::wholeAtEveryResolution_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("firstOpen");
    QTest::newRow("96 dpi") << 96 << false;
    QTest::newRow("120 dpi") << 120 << false;
    QTest::newRow("first open, 96 dpi") << 96 << true;
    QTest::newRow("first open, 120 dpi") << 120 << true;
}

// Once the columns are chosen, the shown dialog widens until the table's
// three columns show beside the settings without a scroll bar hiding
// "Phase", as far as the screen's available area allows (the headless
// screen is 800 pixels wide, too narrow for that at 120 dpi: there the
// dialog spans the area). The same at first open, before anything is
// chosen, where a caption line splits into three columns but does not read
// as numbers. Its preview plot shows its axis titles whole and its labels
// apart, and it stays inside the area. A process keeps the screen
// resolution it started with: a row for another one runs this test in a
// child process on a screen of that resolution.
void TestTextFileCurveImportDialog::wholeAtEveryResolution()
{
    QFETCH(int, dpi);
    QFETCH(bool, firstOpen);
    QString failure;
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }

    if (firstOpen) {
        QFile file(m_dir.filePath(QStringLiteral("Measurement.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(captionedCsvTable(1025));
        file.close();
        m_dialog.reset();
        m_importer = std::make_unique<TextFileCurveImporter>(file.fileName());
        m_dialog = std::make_unique<TextFileCurveImportDialog>(m_importer.get());
    }
    m_dialog->setStyleSheet(loadStyleSheet());
    if (firstOpen) {
        QCOMPARE(m_importer->status(), TextFileCurveImporter::NotNumeric);
        QVERIFY(!okButton()->isEnabled());
    } else {
        chooseGermanSettings();
        QVERIFY(okButton()->isEnabled());
    }
    QVERIFY(GuiTest::showActive(m_dialog.get()));
    auto *table = child<QTableView>("tableView");
    QCOMPARE(table->model()->columnCount(), 3);
    const QRect area = m_dialog->screen()->availableGeometry();
    const auto columnsShow = [table] { return table->horizontalHeader()->length() <= table->viewport()->width(); };
    QTRY_VERIFY2(columnsShow() || m_dialog->frameGeometry().width() == area.width(),
                 qPrintable(QStringLiteral("columns %1 px in %2 px, dialog %3 px wide")
                                .arg(table->horizontalHeader()->length())
                                .arg(table->viewport()->width())
                                .arg(m_dialog->frameGeometry().width())));
    if (dpi == 96)
        QVERIFY(columnsShow());
    GuiTest::TextFitCheck check;
    QStringList clipped;
    for (const GuiTest::ClippedText &text : check.clippedTexts(columnsShow() ? m_dialog.get() : child<QWidget>("plot")))
        clipped << text.toString();
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    const QString outside = GuiTest::outsideAvailableArea(m_dialog.get());
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
    QVERIFY(!GuiTest::saveScreenshot(m_dialog.get(), QStringLiteral("textfilecurveimportdialog-%1%2dpi")
                                                          .arg(firstOpen ? QStringLiteral("first-open-") : QString())
                                                          .arg(dpi))
                 .isEmpty());
}

void TestTextFileCurveImportDialog::pictures()
{
    m_dialog->setStyleSheet(loadStyleSheet());
    chooseGermanSettings();
    QVERIFY(GuiTest::showActive(m_dialog.get()));
    QVERIFY(!GuiTest::saveScreenshot(m_dialog.get(), QStringLiteral("textfilecurveimportdialog-ready")).isEmpty());

    child<QSpinBox>("headerLinesSpinBox")->setValue(2);
    QVERIFY(!okButton()->isEnabled());
    QVERIFY(!GuiTest::saveScreenshot(m_dialog.get(), QStringLiteral("textfilecurveimportdialog-refused")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestTextFileCurveImportDialog)
#include "tst_textfilecurveimportdialog.moc"
