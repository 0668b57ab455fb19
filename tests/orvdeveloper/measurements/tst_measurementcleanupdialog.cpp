// The clean-up dialog over a preset manager on a real working project: the
// unused ids arriving before and after the dialog's event loop starts (or
// after it ended), removing what stays selected, Cancel, a project without
// unused measurements; pictures busy, with its list and empty.
#include "defaultflatmeasurementlistmodel.h"
#include "extendedbusyanimation.h"
#include "guitest.h"
#include "measurementcleanupdialog.h"
#include "presetaddresses.h"
#include "presetmanagerfixture.h"
#include "sqltestsupport.h"
#include "stylesheet.h"
#include "treeitemaddress.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs the clean-up dialog through its real exec() loop on a project with four measurements, one
// of them used by a stored preset. Because exec() blocks, a test first queues a step with
// whenShown(), which then inspects the dialog from inside the loop and ends it with a button.
// Holding the project's designs keeps a change of the working preset pending and so delays the
// unused ids; releasing them lets the ids arrive inside the loop or after the dialog is gone. What
// was really removed is judged by the names read back from the project file.
TreeItemAddress measurementOf(int output)
{
    return outputAddress(output).subAddress(QStringLiteral("measurement-id"));
}

// Runs `step` on the dialog once its event loop runs.
void whenShown(std::function<void(MeasurementCleanUpDialog *)> step)
{
    // The zero timer fires on the first pass of an event loop, which is the one exec() starts, so
    // this must be called before exec(). The step gets null when the active modal widget is not
    // the clean-up dialog, and it has to click a button, as exec() returns only when the dialog
    // ends.
    QTimer::singleShot(0, qApp, [step] {
        step(qobject_cast<MeasurementCleanUpDialog *>(QApplication::activeModalWidget()));
    });
}

QListView *listView(QWidget *dialog)
{
    return dialog->findChild<QListView *>(QStringLiteral("measurementListView"));
}

QDialogButtonBox *buttons(QWidget *dialog)
{
    return dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
}

// Gives the names in row order, so callers can check the order of the list too.
QStringList shownNames(QWidget *dialog)
{
    QStringList names;
    const QAbstractItemModel *model = listView(dialog)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

QStringList selectedNames(QWidget *dialog)
{
    QStringList names;
    for (const QModelIndex &index : listView(dialog)->selectionModel()->selectedRows())
        names << index.data().toString();
    // The selection model promises no order of its rows, so the names are sorted; expected lists
    // must be alphabetical, as in Sub, Tweeter, Woofer.
    names.sort();
    return names;
}

QStringList buttonTexts(QWidget *dialog)
{
    QStringList texts;
    for (QAbstractButton *button : buttons(dialog)->buttons())
        texts << button->text();
    return texts;
}

} // namespace

class TestMeasurementCleanUpDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void idsBeforeTheEventLoop();
    void idsInsideTheEventLoop();
    void idsAfterTheDialogEnded();
    void cancelRemovesNothing();
    void nothingUnused();

private:
    // Names of the stored measurements, as the sqlite3 tool reads them.
    QStringList storedNames() const
    {
        // Ordered by id, so the names come in the order init() inserted them. Reading the file
        // from outside shows what was stored and not what the model holds in memory.
        return SqlTest::selectRows(m_project->path(), QStringLiteral("SELECT name FROM measurements ORDER BY id;"),
                                   {QStringLiteral("name")});
    }
    // A pending change of the working preset whose write waits for held FIR designs.
    void holdTheWrite(int measurementId);

    std::unique_ptr<ManagerProject> m_project;
    QList<int> m_ids; // Woofer, Mid, Tweeter, Sub
};

void TestMeasurementCleanUpDialog::init()
{
    m_project = std::make_unique<ManagerProject>();
    QVERIFY(m_project->isValid());
    DefaultFlatMeasurementListModel *measurements = m_project->manager()->measurementModel();
    m_ids.clear();
    for (const char *name : {"Woofer", "Mid", "Tweeter", "Sub"}) {
        QVERIFY(measurements->insertMeasurement(QLatin1String(name), QByteArray(16, 'm'), 0.0, 2.83));
        measurements->refresh();
        // The id is read from column 0 of the last row, which relies on a new measurement being
        // listed at the end.
        m_ids << measurements->data(measurements->index(measurements->rowCount() - 1, 0)).toInt();
    }
    // "Mid" is used by a stored preset.
    const int mid = m_ids.at(1);
    // Only the id is captured, by value. The preset puts it on output 1, leaving Woofer, Tweeter
    // and Sub unused.
    QVERIFY(m_project->addPreset(QStringLiteral("Uses Mid"), 2,
                                 [mid](DevicePreset *preset) { preset->setValue(measurementOf(1), mid); })
            > 0);
}

void TestMeasurementCleanUpDialog::cleanup()
{
    m_project.reset();
}

void TestMeasurementCleanUpDialog::holdTheWrite(int measurementId)
{
    // Callers run this before they build the dialog, so the change is already pending when it
    // looks for unused measurements. designs->release() lets the write go through.
    PresetManager *manager = m_project->manager();
    manager->setWorkingPresetAddr({nullptr, 0});
    manager->workingPreset()->setValue(measurementOf(0), measurementId);
    m_project->designs->hold();
}

void TestMeasurementCleanUpDialog::idsBeforeTheEventLoop()
{
    MeasurementCleanUpDialog dialog(m_project->manager());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Clean Up Project"));
    QCOMPARE(dialog.size(), QSize(328, 277));
    // In this mode a plain click toggles one row and leaves the others selected, which the click
    // on Tweeter below depends on.
    QCOMPARE(listView(&dialog)->selectionMode(), QAbstractItemView::MultiSelection);
    QCOMPARE(listView(&dialog)->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Filled inside the loop and compared after exec(), outside the step.
    QStringList seen;
    whenShown([&seen](MeasurementCleanUpDialog *shown) {
        QVERIFY(shown);
        // The ids came before the loop started, so there is nothing left to wait for and the
        // animation must not show.
        QVERIFY(!shown->findChild<ExtendedBusyAnimation *>()->isVisible());
        seen = shownNames(shown);
        // All listed rows start out selected, so pressing OK at once would remove each unused
        // measurement.
        QCOMPARE(selectedNames(shown), (QStringList{"Sub", "Tweeter", "Woofer"}));
        QCOMPARE(buttonTexts(shown), (QStringList{"Remove Selected Measurements", "Cancel"}));
        // A click toggles: Tweeter is kept.
        QListView *view = listView(shown);
        // Row 1 is Tweeter in the list Woofer, Tweeter, Sub. The click goes to the viewport
        // because visualRect() is in its coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
        QCOMPARE(selectedNames(shown), (QStringList{"Sub", "Woofer"}));
        // The button is found by its standard role, which its new text does not change.
        buttons(shown)->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(seen, (QStringList{"Woofer", "Tweeter", "Sub"}));
    // Tweeter is still here though it was deselected: the ids are those found unused, not those
    // chosen for removal.
    QCOMPARE(dialog.unusedIds(), (QList<int>{m_ids.at(0), m_ids.at(2), m_ids.at(3)}));
    QCOMPARE(storedNames(), (QStringList{"Mid", "Tweeter"}));
    // Mid and Tweeter are left, and the model adds its flat row: 2 + 1 = 3. It also shows that the
    // model followed the removal.
    QCOMPARE(m_project->manager()->measurementModel()->rowCount(), 3);
}

void TestMeasurementCleanUpDialog::idsInsideTheEventLoop()
{
    // The working preset now uses Tweeter; its write waits for the designs.
    holdTheWrite(m_ids.at(2));
    MeasurementCleanUpDialog dialog(m_project->manager());
    dialog.setStyleSheet(loadStyleSheet());
    whenShown([this](MeasurementCleanUpDialog *shown) {
        QVERIFY(shown);
        QVERIFY(shown->findChild<ExtendedBusyAnimation *>()->isVisible());
        QCOMPARE(shownNames(shown), QStringList());
        QVERIFY(!GuiTest::saveScreenshot(shown, QStringLiteral("measurementcleanupdialog-busy")).isEmpty());
        // Released from inside the loop. The checks right after it process no events, so the list
        // has to be filled before release() returns.
        m_project->designs->release();
        QVERIFY(!shown->findChild<ExtendedBusyAnimation *>()->isVisible());
        // Tweeter is missing because the working preset that uses it has just been written;
        // without waiting for that write it would be offered for removal.
        QCOMPARE(shownNames(shown), (QStringList{"Woofer", "Sub"}));
        QCOMPARE(selectedNames(shown), (QStringList{"Sub", "Woofer"}));
        // As the user sees it: after the relayout for the renamed button.
        QCoreApplication::processEvents();
        QVERIFY(!GuiTest::saveScreenshot(shown, QStringLiteral("measurementcleanupdialog-list")).isEmpty());
        buttons(shown)->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(storedNames(), (QStringList{"Mid", "Tweeter"}));
}

void TestMeasurementCleanUpDialog::idsAfterTheDialogEnded()
{
    holdTheWrite(m_ids.at(2));
    // Held by pointer so that the dialog can be destroyed before the designs are released.
    auto dialog = std::make_unique<MeasurementCleanUpDialog>(m_project->manager());
    whenShown([](MeasurementCleanUpDialog *shown) {
        QVERIFY(shown);
        // OK while the list is still coming removes nothing.
        buttons(shown)->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    dialog.reset();
    // The ids arrive for a dialog that is gone.
    m_project->designs->release();
    // All four remain: neither the early OK nor the late ids removed anything.
    QCOMPARE(storedNames(), (QStringList{"Woofer", "Mid", "Tweeter", "Sub"}));
}

void TestMeasurementCleanUpDialog::cancelRemovesNothing()
{
    MeasurementCleanUpDialog dialog(m_project->manager());
    whenShown([](MeasurementCleanUpDialog *shown) {
        QVERIFY(shown);
        // All three are selected, so it is Cancel alone that keeps them in the project.
        QCOMPARE(selectedNames(shown).size(), 3);
        buttons(shown)->button(QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(storedNames(), (QStringList{"Woofer", "Mid", "Tweeter", "Sub"}));
}

void TestMeasurementCleanUpDialog::nothingUnused()
{
    const QList<int> ids = m_ids;
    QVERIFY(m_project->addPreset(QStringLiteral("Uses the rest"), 4, [ids](DevicePreset *preset) {
        // Outputs 0, 2 and 3 take the three measurements that the preset from init() leaves over,
        // so all four are now in use.
        preset->setValue(measurementOf(0), ids.at(0));
        preset->setValue(measurementOf(2), ids.at(2));
        preset->setValue(measurementOf(3), ids.at(3));
    }) > 0);
    MeasurementCleanUpDialog dialog(m_project->manager());
    dialog.setStyleSheet(loadStyleSheet());
    whenShown([](MeasurementCleanUpDialog *shown) {
        QVERIFY(shown);
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("label"))->text(),
                 QStringLiteral("There are no unused measurements in this project."));
        // isHidden() tells that the list itself was hidden, whereas a visibility check would also
        // depend on its parents.
        QVERIFY(listView(shown)->isHidden());
        // With nothing to remove, OK keeps its plain text and there is no Cancel.
        QCOMPARE(buttonTexts(shown), QStringList{"OK"});
        QCoreApplication::processEvents();
        QVERIFY(!GuiTest::saveScreenshot(shown, QStringLiteral("measurementcleanupdialog-empty")).isEmpty());
        buttons(shown)->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(storedNames(), (QStringList{"Woofer", "Mid", "Tweeter", "Sub"}));
}

SORVANE_GUITEST_MAIN(TestMeasurementCleanUpDialog)
#include "tst_measurementcleanupdialog.moc"
