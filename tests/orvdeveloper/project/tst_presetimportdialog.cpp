// The preset import dialog driven through its file browser's currentChanged,
// on real project files: every import state with its message, headings,
// list and Open button; leaving a readable file for a folder; the ids of the
// selected presets; a file name typed into the browser and accepted.
#include "dbmanager.h"
#include "guitest.h"
#include "presetimportdialog.h"
#include "presetmanagerfixture.h"
#include "projectfilefixtures.h"
#include "stylesheet.h"
#include "textfit.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

namespace {

constexpr int currentType = 143;

// Project files of several device types in one folder, saved from a working
// project with three presets.
class Files
{
public:
    Files()
    {
        project.addPreset(QStringLiteral("Speech"));
        project.addPreset(QStringLiteral("Music"));
        folder = project.environment().tmp() + QStringLiteral("/projects");
        QDir().mkpath(folder);
        valid = saveAs(QStringLiteral("Same.orvp"), currentType) && saveAs(QStringLiteral("Convertible.orvp"), 149)
                && saveAs(QStringLiteral("Vt3.orvp"), 134);
    }
    bool saveAs(const QString &name, int deviceType)
    {
        project.db()->setDeviceTypeId(deviceType);
        return project.db()->backupDb(path(name));
    }
    QString path(const QString &name) const { return folder + QLatin1Char('/') + name; }

    ManagerProject project;
    QString folder;
    bool valid = false;
};

QPushButton *openButton(const PresetImportDialog &dialog)
{
    return dialog.fileBrowser()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
}

} // namespace

class TestPresetImportDialog : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void states_data();
    void states();
    void leavingForAFolder();
    void selectedPresets();
    void typedFileName_data();
    void typedFileName();
    void textsFit_data();
    void textsFit();
};

void TestPresetImportDialog::construction()
{
    Files files;
    QVERIFY(files.valid);
    PresetImportDialog dialog(files.project.registry(), currentType, files.folder, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Import Presets from Project..."));
    QCOMPARE(dialog.fileBrowser()->directory().absolutePath(), files.folder);
    QCOMPARE(dialog.fileBrowser()->nameFilters(), QStringList{QStringLiteral("Designer Project File (*.orvp)")});
    QCOMPARE(dialog.fileBrowser()->labelText(QFileDialog::Accept), QStringLiteral("Import Presets"));
    QVERIFY(dialog.fileBrowser()->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog.fileBrowser()->parentWidget(), &dialog);
    QCOMPARE(dialog.presetListView()->selectionMode(), QAbstractItemView::MultiSelection);
    // 640 x 480 at least, wider where the browser's details list needs it.
    QVERIFY(dialog.minimumWidth() >= 640);
    QCOMPARE(dialog.minimumHeight(), 480);
    QCOMPARE(dialog.importState(), PresetImportDialog::NoFile);
    QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("<p>Please select a Designer Project File to the left.</p>"));

    // The browser's own buttons end the dialog.
    dialog.show();
    QMetaObject::invokeMethod(dialog.fileBrowser(), "reject", Qt::QueuedConnection);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void TestPresetImportDialog::states_data()
{
    QTest::addColumn<QString>("file"); // in the folder; "!sql" files are made by the sqlite3 tool
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("otherType"); // the headings' selected type; empty: no headings
    QTest::addColumn<QString>("message");

    QTest::newRow("same type") << "Same.orvp" << 5 << QString() << "The presets selected below will be imported:";
    QTest::newRow("same description") << "Convertible.orvp" << 4 << "149"
                                      << "Selected presets will on import be converted.";
    QTest::newRow("incompatible type")
        << "Vt3.orvp" << 3 << "134"
        << "Presets cannot be imported from this project, as it belongs to an incompatible device type";
    QTest::newRow("missing") << "Missing.orvp" << 1 << QString() << "I cannot open this file.";
    QTest::newRow("not a database") << "Text.orvp" << 2 << QString() << "This file is not in a format that I can read.";
    QTest::newRow("version -1") << "!sql-1" << 2 << QString() << "This file is not in a format that I can read.";
    QTest::newRow("version 6") << "!sql6" << 2 << QString() << "This file is not in a format that I can read.";
    QTest::newRow("preset unreadable") << "Spoilt.orvp" << 2 << QString()
                                       << "This file is not in a format that I can read.";
    // Saved so by "Save Project as...", which keeps an ending typed in capitals.
    QTest::newRow("ending in capitals") << "Same.ORVP" << 5 << QString()
                                        << "The presets selected below will be imported:";
    QTest::newRow("folder") << "." << 0 << QString() << "Please select a Designer Project File to the left.";
}

void TestPresetImportDialog::states()
{
    QFETCH(QString, file);
    QFETCH(int, state);
    QFETCH(QString, otherType);
    QFETCH(QString, message);
    Files files;
    QVERIFY(files.valid);
    QString path = files.path(file);
    if (file.startsWith(QLatin1String("!sql"))) {
        path = files.path(QStringLiteral("Fixture.orvp"));
        QVERIFY(ProjectFiles::makeFromFixture(path, file.midRef(4).toInt()));
    } else if (file == QLatin1String("Text.orvp")) {
        QVERIFY(ProjectFiles::writeFile(path, "not sqlite"));
    } else if (file == QLatin1String("Spoilt.orvp")) {
        QVERIFY(QFile::copy(files.path(QStringLiteral("Same.orvp")), path));
        QString error;
        SqlTest::runSqlite({path, QStringLiteral("UPDATE presets SET xml='not a preset' WHERE pos=1;")}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    } else if (file == QLatin1String("Same.ORVP")) {
        QVERIFY(QFile::copy(files.path(QStringLiteral("Same.orvp")), path));
    }
    PresetImportDialog dialog(files.project.registry(), currentType, files.folder, nullptr);
    dialog.show();

    emit dialog.fileBrowser()->currentChanged(path);

    QCOMPARE(int(dialog.importState()), state);
    QString text;
    if (!otherType.isEmpty()) {
        const ORVDeviceConfigRepo *registry = files.project.registry();
        text = QStringLiteral("<h3>Current Project Type</h3>%1<h3>Selected Project Type</h3>%2")
                   .arg(registry->deviceTypeName(currentType), registry->deviceTypeName(otherType.toInt()));
    }
    QCOMPARE(dialog.messageLabel()->text(), text + QStringLiteral("<p>%1</p>").arg(message));
    const QListView *list = dialog.presetListView();
    QCOMPARE(list->isVisible(), state >= 3);
    QCOMPARE(list->isEnabled(), state >= 4);
    QCOMPARE(dialog.database() != nullptr, path.endsWith(QLatin1String(".orvp"), Qt::CaseInsensitive));
    const bool importable = state >= 4;
    QCOMPARE(list->model() != nullptr, importable);
    if (importable) {
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(list->modelColumn(), 1);
        QCOMPARE(dialog.selectedPresetIds().size(), 3);
    } else {
        QVERIFY(dialog.selectedPresetIds().isEmpty());
    }
    QTRY_COMPARE(openButton(dialog)->isEnabled(), importable);
    GuiTest::saveScreenshot(&dialog, QStringLiteral("preset-import-state-%1").arg(state));
}

void TestPresetImportDialog::leavingForAFolder()
{
    Files files;
    QVERIFY(files.valid);
    PresetImportDialog dialog(files.project.registry(), currentType, files.folder, nullptr);
    dialog.show();
    emit dialog.fileBrowser()->currentChanged(files.path(QStringLiteral("Same.orvp")));
    QTRY_VERIFY(openButton(dialog)->isEnabled());
    QPointer<DbManager> open = dialog.database();

    emit dialog.fileBrowser()->currentChanged(files.folder);
    QVERIFY(!open);
    QVERIFY(!dialog.database());
    QVERIFY(dialog.presetListView()->isHidden());
    QVERIFY(!dialog.presetListView()->model());
    QTRY_VERIFY(!openButton(dialog)->isEnabled());
}

void TestPresetImportDialog::selectedPresets()
{
    Files files;
    QVERIFY(files.valid);
    const QString same = files.path(QStringLiteral("Same.orvp"));
    PresetImportDialog dialog(files.project.registry(), currentType, files.folder, nullptr);
    dialog.show();
    dialog.fileBrowser()->selectFile(same);
    emit dialog.fileBrowser()->currentChanged(same);
    QCOMPARE(QFileInfo(dialog.selectedFile()).absoluteFilePath(), QFileInfo(same).absoluteFilePath());

    const PresetListSqlModel *list = dialog.database()->presetList();
    QListView *view = dialog.presetListView();
    // A click toggles one preset.
    const QPoint second = view->visualRect(list->index(1, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(dialog.selectedPresetIds(), (QSet<int>{list->presetId(0), list->presetId(2)}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(dialog.selectedPresetIds().size(), 3);
    view->clearSelection();
    QVERIFY(dialog.selectedPresetIds().isEmpty());

    // Accepting the file that is open keeps the user's choice: it is not
    // opened anew with every preset selected.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
    QMetaObject::invokeMethod(dialog.fileBrowser(), "accept");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.database()->presetList(), list);
    QCOMPARE(dialog.selectedPresetIds(), QSet<int>{list->presetId(1)});
}

void TestPresetImportDialog::typedFileName_data()
{
    QTest::addColumn<QString>("clicked"); // the file current before the name is typed; empty: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message"); // shown when the dialog stays open

    QTest::newRow("same type") << QString() << "Same.orvp" << 5 << QString();
    QTest::newRow("same description, typed over an incompatible file")
        << "Vt3.orvp" << "Convertible.orvp" << 4 << QString();
    QTest::newRow("incompatible type")
        << QString() << "Vt3.orvp" << 3
        << "Presets cannot be imported from this project, as it belongs to an incompatible device type";
    QTest::newRow("not a database, typed over an importable file")
        << "Same.orvp" << "Text.orvp" << 2 << "This file is not in a format that I can read.";
}

// A name typed into the browser's file name field and taken with "Import
// Presets" is the file imported from: the dialog accepts only once that
// file is open and importable, with all its presets selected as for a
// click, and otherwise stays open with the file's message.
void TestPresetImportDialog::typedFileName()
{
    QFETCH(QString, clicked);
    QFETCH(QString, typed);
    QFETCH(int, state);
    QFETCH(QString, message);
    Files files;
    QVERIFY(files.valid);
    QVERIFY(ProjectFiles::writeFile(files.path(QStringLiteral("Text.orvp")), "not sqlite"));
    PresetImportDialog dialog(files.project.registry(), currentType, files.folder, nullptr);
    dialog.show();
    if (!clicked.isEmpty())
        emit dialog.fileBrowser()->currentChanged(files.path(clicked));
    // The button as the dialog leaves it for the current file, before the
    // browser sees the typed name.
    QTRY_COMPARE(openButton(dialog)->isEnabled(), clicked == QLatin1String("Same.orvp"));

    auto *nameField = dialog.fileBrowser()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameField);
    QTest::keyClicks(nameField, typed);
    QTRY_VERIFY(openButton(dialog)->isEnabled());
    QTest::mouseClick(openButton(dialog), Qt::LeftButton);

    const QString path = QFileInfo(files.path(typed)).absoluteFilePath();
    QCOMPARE(QFileInfo(dialog.selectedFile()).absoluteFilePath(), path);
    QCOMPARE(int(dialog.importState()), state);
    const bool importable = state >= 4;
    QCOMPARE(dialog.result(), importable ? int(QDialog::Accepted) : 0);
    QCOMPARE(dialog.isVisible(), !importable);
    if (importable) {
        QVERIFY(dialog.database());
        QCOMPARE(QFileInfo(dialog.database()->databaseName()).absoluteFilePath(), path);
        QCOMPARE(dialog.selectedPresetIds().size(), 3);
    } else {
        QVERIFY(dialog.fileBrowser()->isVisible());
        QVERIFY(dialog.messageLabel()->text().endsWith(QStringLiteral("<p>%1</p>").arg(message)));
        QVERIFY(dialog.selectedPresetIds().isEmpty());
        QTRY_VERIFY(!openButton(dialog)->isEnabled());
    }
}

// The dialog as the designer shows it (its style sheet, the user's font):
// every text of ours is whole, and so are the sizes, types and dates of the
// browser's details list; the browser elides paths and file names in the
// middle by design.
void TestPresetImportDialog::textsFit_data()
{
    QTest::addColumn<double>("pointSize");
    QTest::newRow("9 pt") << 9.0;
    QTest::newRow("11 pt") << 11.0;
}

void TestPresetImportDialog::textsFit()
{
    QFETCH(double, pointSize);
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSizeF(pointSize);
    QApplication::setFont(font);
    Files files;
    QVERIFY(files.valid);
    QWidget designer;
    designer.setStyleSheet(loadStyleSheet());
    PresetImportDialog dialog(files.project.registry(), currentType, files.folder, &designer);
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The file system model fills the lists from a thread.
    auto *details = dialog.fileBrowser()->findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(details && details->isVisible());
    QTRY_VERIFY(details->model()->rowCount(details->rootIndex()) > 0);
    QTest::qWait(50);
    GuiTest::TextFitCheck check;
    for (const char *part : {"lookInCombo", "listView", "sidebar"})
        check.allowElided("QFileDialog", QLatin1String(part));
    // The details list: names elide in the middle; sizes, types and dates
    // are read whole.
    check.allowElidedColumn(QStringLiteral("treeView"), 0);
    QStringList clipped;
    for (const GuiTest::ClippedText &text : check.clippedTexts(&dialog))
        clipped << text.toString();
    // Whole also means in sight: no scrolling sideways to read a date, and
    // the list not cut off by the browser around it.
    const QHeaderView *header = details->header();
    const int shown = details->viewport()->visibleRegion().boundingRect().right() + 1;
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
        if (right > shown)
            clipped << QStringLiteral("details column %1 ends at %2 px, the list is shown to %3")
                           .arg(column)
                           .arg(right)
                           .arg(shown);
    }
    QApplication::setFont(before);
    QCOMPARE(clipped.join(QLatin1Char('\n')), QString());
}

SORVANE_GUITEST_MAIN(TestPresetImportDialog)

#include "tst_presetimportdialog.moc"
