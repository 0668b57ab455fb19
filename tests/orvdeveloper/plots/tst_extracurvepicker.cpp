// The extra-curve box over a real project database: the form, choosing and
// importing curves (through an import function, so no file dialog opens),
// and the gain offset.
#include "extracurvepicker.h"
#include "guitest.h"
#include "measurementlistmodel.h"
#include "spkwriter.h"
#include "workingproject.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <memory>
#include <sstream>

namespace {

// A .spk file of one channel: a flat response of `level` Pa with a phase
// that turns by bin, so that real and imaginary parts both matter.
QByteArray spkBytes(float level, int points = 65)
{
    const ZevAlgo::SamplingMetaData sampling(48000.0, points);
    // The stream is shared with the writer, so its contents can still be read here after writing.
    auto stream = std::make_shared<std::ostringstream>();
    SpkWriter writer(stream, sampling, 1);
    std::vector<std::complex<float>> values;
    // The size is level in every bin and only the phase moves, by 0.1 rad per bin. Bin 0 has phase
    // 0 and is exactly level + 0i, which lets choosingAnotherCurve compare it without a tolerance.
    for (int i = 0; i < points; ++i)
        values.push_back(std::polar(level, float(i) * 0.1f));
    writer.writeChannel(values);
    // Needed before str(), so that nothing the writer may still hold back is missing from the
    // bytes.
    writer.flush();
    const std::string bytes = stream->str();
    // The length is passed along because the binary data may contain zero bytes, at which a plain
    // C string would end.
    return QByteArray(bytes.data(), int(bytes.size()));
}

} // namespace

// Each test gets its own project with an empty measurement list, builds a picker on that list and
// finds the widgets by object name. Curves come in either directly through addMeasurement or
// through the function from importing(), which stands in for the import dialog.
class TestExtraCurvePicker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void noCurveChosen();
    void curvesPresentAtStart();
    void importChoosesTheNewCurve();
    void cancelledImportChangesNothing();
    void choosingAnotherCurve();
    void offsetGain_data();
    void offsetGain();
    void uncheckingHidesTheCurve();
    void withoutMeasurementList();
    void storedBytesThatAreNoCurve();
    void picture();

private:
    // Adds a stored measurement and re-reads the list; returns its row.
    int addMeasurement(const QString &name, float level);
    // An import function that adds a measurement named `name`, or cancels
    // when it is empty, and records its calls.
    ExtraCurvePicker::ImportFunction importing(const QString &name);

    // Owned by the project's database, so the pointer is valid only between init() and cleanup().
    // Pickers are locals of the tests and are gone before cleanup() runs.
    MeasurementListModel *model() const { return m_project->db()->extraMeasurementListModel(); }

    std::unique_ptr<WorkingProject> m_project;
    // Filled on every call of the import function, cancelled ones included, so a test can tell a
    // cancelled import from a button that did nothing.
    QStringList m_importTitles;
    QList<QWidget *> m_importParents;
};

void TestExtraCurvePicker::init()
{
    m_project = std::make_unique<WorkingProject>();
    QVERIFY(m_project->isValid());
    QVERIFY(model());
    QCOMPARE(model()->rowCount(), 0);
    m_importTitles.clear();
    m_importParents.clear();
}

void TestExtraCurvePicker::cleanup()
{
    m_project.reset();
}

// The list shows a stored measurement only after refresh(). The new one is expected at the end, so
// its row is the row count less one: 0 for the first, 1 for the second. A failed insertion gives
// -1, the same value as a cancelled import.
int TestExtraCurvePicker::addMeasurement(const QString &name, float level)
{
    if (!model()->insertMeasurement(name, spkBytes(level), 0.0, 2.83))
        return -1;
    model()->refresh();
    return model()->rowCount() - 1;
}

ExtraCurvePicker::ImportFunction TestExtraCurvePicker::importing(const QString &name)
{
    // The name is captured by value because the returned function is called long after the
    // argument's lifetime. this is captured too, so the function must not outlive the test object.
    return [this, name](const QString &title, MeasurementListModel *list, QWidget *parent) {
        m_importTitles.append(title);
        m_importParents.append(parent);
        // The call is recorded before this check. Returning -1 means that nothing was imported; a
        // list other than the project's own is treated the same way.
        if (name.isEmpty() || list != model())
            return -1;
        return addMeasurement(name, 0.5f);
    };
}

void TestExtraCurvePicker::form()
{
    ExtraCurvePicker picker(model(), importing(QString()));
    QCOMPARE(picker.objectName(), QStringLiteral("ExtraCurvePicker"));
    QCOMPARE(picker.title(), QStringLiteral("Extra Curve"));
    // The fixed size is part of what is checked, so a change to the margins or to a widget of the
    // form can make this fail.
    QCOMPARE(picker.size(), QSize(298, 83));
    QCOMPARE(picker.curveId(), FullCurveId(CurveType::ExtraCurve, ChannelKind::Input, 0));

    auto *grid = picker.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    auto *checkBox = picker.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    auto *selector = picker.findChild<QComboBox *>(QStringLiteral("curveSelector"));
    auto *newButton = picker.findChild<QPushButton *>(QStringLiteral("newButton"));
    auto *form = picker.findChild<QFormLayout *>(QStringLiteral("formLayout"));
    auto *label = picker.findChild<QLabel *>(QStringLiteral("offsetGainLabel"));
    auto *offset = picker.findChild<QDoubleSpinBox *>(QStringLiteral("offsetGainBox"));
    // The pointers are checked together before the first use, so a renamed widget ends the test
    // here instead of crashing it.
    QVERIFY(grid && checkBox && selector && newButton && form && label && offset);

    QCOMPARE(grid->itemAtPosition(0, 0)->widget(), checkBox);
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), selector);
    QCOMPARE(grid->itemAtPosition(0, 2)->widget(), newButton);
    int row, column, rowSpan, columnSpan;
    // The form layout is a nested layout and has no widget of its own, so its place is looked up
    // by index: row 1, column 0, one row high and three columns wide, below the three widgets of
    // row 0.
    grid->getItemPosition(grid->indexOf(form), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE((QList<int>{row, column, rowSpan, columnSpan}), (QList<int>{1, 0, 1, 3}));

    QVERIFY(checkBox->text().isEmpty());
    QCOMPARE(checkBox->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(checkBox->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(selector->model(), model());
    // The selector shows column 1, the name. Column 0 holds the id, which offsetGain reads to
    // fetch the stored curve.
    QCOMPARE(selector->modelColumn(), 1);
    QVERIFY(!newButton->icon().isNull());
    QCOMPARE(newButton->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(newButton->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(newButton->toolTip(), QStringLiteral("Add new Curve from file..."));
    QCOMPARE(label->text(), QStringLiteral("Offset Gain"));
    QCOMPARE(form->labelForField(offset), label);
    // The offset can be edited only while a curve is shown, and the list is still empty here.
    QVERIFY(!offset->isEnabled());
    QCOMPARE(offset->decimals(), 1);
    QCOMPARE(offset->minimum(), -99.9);
    QCOMPARE(offset->maximum(), 99.9);
    QCOMPARE(offset->suffix(), QStringLiteral(" dB"));
}

void TestExtraCurvePicker::noCurveChosen()
{
    ExtraCurvePicker picker(model(), importing(QString()));
    auto *checkBox = picker.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QCOMPARE(picker.findChild<QComboBox *>(QStringLiteral("curveSelector"))->currentIndex(), -1);
    QVERIFY(!checkBox->isEnabled());
    QVERIFY(!checkBox->isChecked());
    QVERIFY(!picker.isCurveShown());
    const SampledResult curve = picker.curve();
    // Without a curve the result is empty rather than an error: no values and a point count of 0.
    QVERIFY(curve.first.isEmpty());
    QCOMPARE(curve.second.pointCount, 0);
}

void TestExtraCurvePicker::curvesPresentAtStart()
{
    QCOMPARE(addMeasurement(QStringLiteral("Woofer near field"), 1.0f), 0);
    QCOMPARE(addMeasurement(QStringLiteral("Room"), 2.0f), 1);
    ExtraCurvePicker picker(model(), importing(QString()));
    auto *checkBox = picker.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    auto *selector = picker.findChild<QComboBox *>(QStringLiteral("curveSelector"));
    // The selector offers the first curve; showing it is the user's choice.
    QCOMPARE(selector->currentIndex(), 0);
    QCOMPARE(selector->currentText(), QStringLiteral("Woofer near field"));
    QVERIFY(checkBox->isEnabled());
    QVERIFY(!checkBox->isChecked());
    // A curve is selected but its box isn't checked, so curve() gives nothing; the selection alone
    // doesn't count.
    QVERIFY(picker.curve().first.isEmpty());

    QSignalSpy changed(&picker, &ExtraCurvePicker::curveChanged);
    checkBox->setChecked(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(picker.findChild<QDoubleSpinBox *>(QStringLiteral("offsetGainBox"))->isEnabled());
    QCOMPARE(picker.curve().first.size(), 65);
}

void TestExtraCurvePicker::importChoosesTheNewCurve()
{
    QAbstractItemModelTester tester(model());
    ExtraCurvePicker picker(model(), importing(QStringLiteral("Imported")));
    QSignalSpy changed(&picker, &ExtraCurvePicker::curveChanged);
    auto *checkBox = picker.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    auto *selector = picker.findChild<QComboBox *>(QStringLiteral("curveSelector"));

    // The click runs the import function directly and returns when it is done, so the results can
    // be checked without waiting.
    QTest::mouseClick(picker.findChild<QPushButton *>(QStringLiteral("newButton")), Qt::LeftButton);
    QCOMPARE(m_importTitles, QStringList{QStringLiteral("Import Extra Curve")});
    QCOMPARE(m_importParents, QList<QWidget *>{&picker});
    QCOMPARE(selector->currentIndex(), 0);
    QCOMPARE(selector->currentText(), QStringLiteral("Imported"));
    QVERIFY(checkBox->isEnabled());
    QVERIFY(checkBox->isChecked());
    // The import changes both the selection and the check box, yet listeners must hear of it only
    // once.
    QCOMPARE(changed.count(), 1);
    QVERIFY(picker.isCurveShown());
    QCOMPARE(picker.curve().first.size(), 65);

    // A second import replaces the shown curve by the new one.
    changed.clear();
    QTest::mouseClick(picker.findChild<QPushButton *>(QStringLiteral("newButton")), Qt::LeftButton);
    QCOMPARE(selector->currentIndex(), 1);
    QVERIFY(checkBox->isChecked());
    // Only a lower limit: here a curve is already shown, and the number of signals on the way to
    // the new one isn't fixed.
    QVERIFY(changed.count() >= 1);
}

void TestExtraCurvePicker::cancelledImportChangesNothing()
{
    addMeasurement(QStringLiteral("Kept"), 1.0f);
    ExtraCurvePicker picker(model(), importing(QString()));
    QSignalSpy changed(&picker, &ExtraCurvePicker::curveChanged);
    QTest::mouseClick(picker.findChild<QPushButton *>(QStringLiteral("newButton")), Qt::LeftButton);
    // Proves that the import was really asked for, so the unchanged state below comes from the
    // cancelled import and not from a missed click.
    QCOMPARE(m_importTitles.size(), 1);
    QCOMPARE(picker.findChild<QComboBox *>(QStringLiteral("curveSelector"))->currentIndex(), 0);
    QVERIFY(!picker.isCurveShown());
    QCOMPARE(changed.count(), 0);
}

void TestExtraCurvePicker::choosingAnotherCurve()
{
    addMeasurement(QStringLiteral("One"), 1.0f);
    addMeasurement(QStringLiteral("Two"), 2.0f);
    addMeasurement(QStringLiteral("Three"), 3.0f);
    ExtraCurvePicker picker(model(), importing(QString()));
    auto *selector = picker.findChild<QComboBox *>(QStringLiteral("curveSelector"));
    QSignalSpy changed(&picker, &ExtraCurvePicker::curveChanged);

    // Choosing a curve while none is shown shows it: one change.
    selector->setCurrentIndex(1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(picker.isCurveShown());
    // Bin 0 has no imaginary part, so its size is exactly the level the measurement was made with;
    // 2.0 can only be "Two".
    QCOMPARE(std::abs(picker.curve().first.at(0)), 2.0f);

    // Another curve while shown: one change.
    selector->setCurrentIndex(2);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(std::abs(picker.curve().first.at(0)), 3.0f);

    // No selection: unchecked, disabled, no curve.
    selector->setCurrentIndex(-1);
    QCOMPARE(changed.count(), 3);
    QVERIFY(!picker.findChild<QCheckBox *>(QStringLiteral("checkBox"))->isEnabled());
    QVERIFY(!picker.isCurveShown());
    QVERIFY(picker.curve().first.isEmpty());
}

void TestExtraCurvePicker::offsetGain_data()
{
    QTest::addColumn<double>("offsetDb");
    QTest::addColumn<double>("factor");
    QTest::newRow("-6 dB halves the amplitude") << -6.0 << 0.501187;
    QTest::newRow("0 dB") << 0.0 << 1.0;
    QTest::newRow("+20 dB") << 20.0 << 10.0;
    QTest::newRow("-99.9 dB") << -99.9 << 1.0115e-5;
}

void TestExtraCurvePicker::offsetGain()
{
    QFETCH(double, offsetDb);
    QFETCH(double, factor);
    addMeasurement(QStringLiteral("Curve"), 1.5f);
    ExtraCurvePicker picker(model(), importing(QString()));
    // Checked before the spy is created, so the signal for showing the curve isn't counted as a
    // change of the offset.
    picker.findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
    auto *offset = picker.findChild<QDoubleSpinBox *>(QStringLiteral("offsetGainBox"));
    QSignalSpy changed(&picker, &ExtraCurvePicker::curveChanged);
    offset->setValue(offsetDb);
    // The box starts at 0 dB, and a spin box reports no change when it is set to the value it
    // already has, so that row expects no signal.
    QCOMPARE(changed.count(), offsetDb == 0.0 ? 0 : 1);

    // The id is read from column 0, so the unshifted curve can be fetched from the list and used
    // as the reference.
    const int id = model()->data(model()->index(0, 0)).toInt();
    const SampledResult stored = model()->curveForId(id);
    const SampledResult shifted = picker.curve();
    // The offset scales the values only; sampling and number of points stay those of the stored
    // curve.
    QCOMPARE(shifted.second, stored.second);
    QCOMPARE(shifted.first.size(), stored.first.size());
    for (int i = 0; i < stored.first.size(); ++i) {
        const std::complex<double> expected = std::complex<double>(stored.first.at(i)) * factor;
        // The tolerance is relative, so it is as strict at -99.9 dB as at +20 dB. It also covers
        // the rounding of the factors in the table: 1.0115e-5 is about 0.008 percent below the
        // exact value, within the 0.01 percent allowed.
        QVERIFY(std::abs(std::complex<double>(shifted.first.at(i)) - expected) <= 1e-4 * std::abs(expected));
    }
}

// The offset box follows the check box in both directions, and hiding a curve is reported just
// like showing one.
void TestExtraCurvePicker::uncheckingHidesTheCurve()
{
    addMeasurement(QStringLiteral("Curve"), 1.0f);
    ExtraCurvePicker picker(model(), importing(QString()));
    auto *checkBox = picker.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    auto *offset = picker.findChild<QDoubleSpinBox *>(QStringLiteral("offsetGainBox"));
    checkBox->setChecked(true);
    QVERIFY(offset->isEnabled());
    QSignalSpy changed(&picker, &ExtraCurvePicker::curveChanged);
    checkBox->setChecked(false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!offset->isEnabled());
    QVERIFY(picker.curve().first.isEmpty());
}

void TestExtraCurvePicker::withoutMeasurementList()
{
    // With a null list there is nowhere to import to, so the button is disabled as well, not only
    // the check box as with an empty list.
    ExtraCurvePicker picker(nullptr, importing(QStringLiteral("never")));
    QVERIFY(!picker.findChild<QPushButton *>(QStringLiteral("newButton"))->isEnabled());
    QVERIFY(!picker.findChild<QCheckBox *>(QStringLiteral("checkBox"))->isEnabled());
    QVERIFY(picker.curve().first.isEmpty());
    QVERIFY(m_importTitles.isEmpty());
}

void TestExtraCurvePicker::storedBytesThatAreNoCurve()
{
    // Storing doesn't look at the bytes, so the insertion succeeds; that they are no curve shows
    // only when the curve is read.
    QVERIFY(model()->insertMeasurement(QStringLiteral("Broken"), QByteArray("not a curve"), 0.0, 2.83));
    model()->refresh();
    ExtraCurvePicker picker(model(), importing(QString()));
    picker.findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
    // Has to stand before the call that logs the message. It also makes the message a requirement:
    // the test fails if the message never comes.
    QTest::ignoreMessage(QtCriticalMsg, "Couldn't retrieve spk from database.");
    const SampledResult curve = picker.curve();
    // Bytes that can't be read give the same empty result as no curve at all, so callers need only
    // one check.
    QVERIFY(curve.first.isEmpty());
    QCOMPARE(curve.second.pointCount, 0);
}

void TestExtraCurvePicker::picture()
{
    addMeasurement(QStringLiteral("Woofer near field"), 1.0f);
    addMeasurement(QStringLiteral("Listening position, 1 m"), 1.0f);
    ExtraCurvePicker picker(model(), importing(QString()));
    // Moving from the first entry to the second also shows the curve, which enables the offset
    // box, so the picture has the whole form in its active state.
    picker.findChild<QComboBox *>(QStringLiteral("curveSelector"))->setCurrentIndex(1);
    picker.findChild<QDoubleSpinBox *>(QStringLiteral("offsetGainBox"))->setValue(-3.5);
    QVERIFY(GuiTest::showActive(&picker));
    // An empty return value would mean that no picture was saved. Nothing compares the picture
    // itself.
    QVERIFY(!GuiTest::saveScreenshot(&picker, QStringLiteral("extracurvepicker")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestExtraCurvePicker)
#include "tst_extracurvepicker.moc"
