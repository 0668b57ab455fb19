// The designer's VT3 panel on a real working project: the channel boxes that
// follow the outputs and write the channel map, the exports that wait for
// the working preset's write and take the stored preset, the refusals in
// critical boxes, the path setting as configparser reads it, and pictures.
#include "aescrypt.h"
#include "commonconstants.h"
#include "exportvt3groupbox.h"
#include "guitest.h"
#include "stylesheet.h"
#include "vt3channeleditor.h"
#include "vt3designer.h"
#include "vt3firxmlexport.h"

#include <QApplication>
#include <QComboBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The texts come back in the box's own order, so a comparison with a list checks the order of the
// entries as well as their names.
QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The user picks an entry: the box reports it as a user change would.
void choose(QComboBox *box, const QString &text)
{
    // findText() gives -1 for a text the box does not list, and that would clear the selection, so
    // the text must be an entry. Picking the entry that is already current emits no change signal.
    box->setCurrentIndex(box->findText(text));
}

} // namespace

// The tests share no state: each builds its own Vt3Designer. The panel is declared after it and so
// destroyed first, while the preset manager it was given still exists.
class TestExportVt3GroupBox : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        Vt3Designer designer;
        ExportVt3GroupBox panel(designer.manager(), true);
        QCOMPARE(panel.title(), QStringLiteral("VT3"));
        Vt3ChannelEditor *editor = panel.channelEditor();
        QCOMPARE(editor->objectName(), QStringLiteral("Vt3ChannelEditor"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Form"));
        auto *grid = editor->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        QVERIFY(grid);
        // The first label's object name does not follow the pattern of the other three, so the
        // names are listed instead of built from the number.
        const QStringList labels = {"label", "vT3Channel2Label", "vT3Channel3Label", "vT3Channel4Label"};
        for (int n = 0; n < 4; ++n) {
            QCOMPARE(grid->itemAtPosition(n, 1)->widget()->objectName(), QStringLiteral("ch%1Box").arg(n + 1));
            // The cast gives null if the cell holds another kind of widget; the check stops the
            // test before the pointer is used.
            auto *label = qobject_cast<QLabel *>(grid->itemAtPosition(n, 2)->widget());
            QVERIFY(label);
            QCOMPARE(label->objectName(), labels.at(n));
            QCOMPARE(label->text(), QStringLiteral("→ VT3 Channel %1").arg(n + 1));
            QVERIFY(!grid->itemAtPosition(n, 0));
        }
        QCOMPARE(panel.layout()->itemAt(0)->widget(), editor);
        QCOMPARE(panel.layout()->itemAt(1)->widget(), panel.exportButton());
        QCOMPARE(panel.exportButton()->text(), QStringLiteral("Export VT3 FIR"));
        QCOMPARE(panel.layout()->itemAt(2)->widget(), panel.plainTextExportButton());
        QCOMPARE(panel.plainTextExportButton()->text(), QStringLiteral("Export VT3 FIR (plain text)"));

        ExportVt3GroupBox single(designer.manager(), false);
        // findChildren() searches the whole tree below the panel, so a count of one also shows
        // that the channel editor brings no push button.
        QCOMPARE(single.findChildren<QPushButton *>().size(), 1);
        QVERIFY(!single.plainTextExportButton());
    }

    // The boxes list "Default" and an entry per output, show the map and
    // write the user's choice into it; they follow added outputs and
    // presets loaded into the working preset.
    void channelBoxes()
    {
        Vt3Designer designer;
        DevicePreset *preset = designer.working();
        preset->setOutputCount(2);
        // Map values count outputs from 0, while the boxes count from 1: the value 1 must appear
        // as "Out 2". It is set before the panel is built, so the first fill of the boxes has to
        // read the map.
        preset->setValue(Vt3Designer::mapEntry(0), 1);
        ExportVt3GroupBox panel(designer.manager(), true);
        Vt3ChannelEditor *editor = panel.channelEditor();
        const QStringList two = {"Default", "Out 1", "Out 2"};
        for (int n = 0; n < 4; ++n)
            QCOMPARE(entries(editor->channelBox(n)), two);
        QCOMPARE(editor->channelBox(0)->currentText(), QStringLiteral("Out 2"));
        QCOMPARE(editor->channelBox(1)->currentText(), QStringLiteral("Default"));

        choose(editor->channelBox(2), QStringLiteral("Out 2"));
        QCOMPARE(preset->value(Vt3Designer::mapEntry(2)).toInt(), 1);
        // "Default" is entry 0 of the box but -1 in the map; an entry's value is its position less
        // one, so "Out 2" at position 2 gives 1.
        choose(editor->channelBox(2), QStringLiteral("Default"));
        QCOMPARE(preset->value(Vt3Designer::mapEntry(2)).toInt(), -1);
        choose(editor->channelBox(3), QStringLiteral("Out 1"));
        QCOMPARE(preset->value(Vt3Designer::mapEntry(3)).toInt(), 0);

        // A longer list must not move the selections: channels 1, 4 and 3 are still expected on
        // "Out 2", "Out 1" and "Default" below.
        preset->setOutputCount(3);
        for (int n = 0; n < 4; ++n)
            QCOMPARE(entries(editor->channelBox(n)), two + QStringList{"Out 3"});
        QCOMPARE(editor->channelBox(0)->currentText(), QStringLiteral("Out 2"));
        QCOMPARE(editor->channelBox(3)->currentText(), QStringLiteral("Out 1"));
        QCOMPARE(editor->channelBox(2)->currentText(), QStringLiteral("Default"));

        // Another preset loaded into the object.
        std::unique_ptr<DevicePreset> other(preset->clone());
        // The clone drops to one output, and the entries that change are set to 0 and -1, so none
        // of them names an output beyond the first. Loading it must both shorten the lists and
        // move two selections.
        other->setOutputCount(1);
        other->setValue(Vt3Designer::mapEntry(0), 0);
        other->setValue(Vt3Designer::mapEntry(3), -1);
        // The content changes inside the object the panel already follows; the panel is not
        // rebuilt, so the boxes must react to the load itself.
        preset->copyFrom(*other);
        QCOMPARE(entries(editor->channelBox(1)), QStringList({"Default", "Out 1"}));
        QCOMPARE(editor->channelBox(0)->currentText(), QStringLiteral("Out 1"));
        QCOMPARE(editor->channelBox(3)->currentText(), QStringLiteral("Default"));
    }

    void exports_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::newRow("enciphered") << true;
        QTest::newRow("plain text") << false;
    }

    // The export waits for the running FIR designs and the working preset's
    // write, then writes the stored preset, designed taps and listed name.
    void exports()
    {
        QFETCH(bool, encrypt);
        Vt3Designer designer;
        ExportVt3GroupBox panel(designer.manager(), true);
        // Channels 1, 3 and 4 take outputs 3, 1 and 2, and channel 2 takes none, which is why
        // three channel elements are expected at the end.
        designer.prepare(3, {2, -1, 0, 1});
        // With the designs held, the click returns while the export is still pending. Without this
        // the check that no file exists yet could not hold.
        designer.project.designs->hold();
        const QString file = designer.path(QStringLiteral("fir.xml"));
        // The answer has to be queued before the click, because the dialog is asked for during it.
        designer.prompts.chooseFileNext(file);
        (encrypt ? panel.exportButton() : panel.plainTextExportButton())->click();

        QCOMPARE(designer.prompts.fileDialogs().size(), 1);
        const ScriptedPrompter::FileDialog dialog = designer.prompts.fileDialogs().at(0);
        QCOMPARE(dialog.kind, ScriptedPrompter::DialogKind::Save);
        QCOMPARE(dialog.caption, QStringLiteral("Export vt3 XML..."));
        QCOMPARE(dialog.filter, QStringLiteral("VT3 FIR XML (*.xml)"));
        // No path has been stored in this fresh setup, so the dialog falls back to the documents
        // folder.
        QCOMPARE(dialog.directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        QVERIFY(dialog.hasParent);
        QVERIFY(!QFile::exists(file));
        // The path is saved as soon as it is chosen, before the file is written.
        QCOMPARE(Vt3Designer::storedPathSetting(), file);

        // The test does not wait after this call: once release() returns, the preset must be
        // stored and the file written.
        designer.project.designs->release();
        QVERIFY(QFile::exists(file));
        QVERIFY(designer.prompts.messages().isEmpty());
        // For output index 2, prepare() sets 0.125 * 3 = 0.375, then -0.5, 0.25 and 0.0625; stored
        // in reverse they start with 0.0625.
        const std::unique_ptr<DevicePreset> stored = designer.storedWorkingPreset();
        QVERIFY(stored);
        // The designed taps, as the preset manager stores them (last first).
        QCOMPARE(variantToFloatVector(stored->value(Vt3Designer::firOf(2))), (FloatVector{0.0625f, 0.25f, -0.5f, 0.375f}));
        // The expected text is made from the stored preset, so a file written from anything older
        // than the finished designs would differ.
        const QByteArray plain = Vt3FirXmlExport().fileContents(stored.get(), false);
        const QByteArray written = Vt3Designer::readFile(file);
        // The enciphered row is deciphered first, so both rows are held against the same plain
        // text; the next check makes sure that the right button gave the right form.
        QCOMPARE(encrypt ? AesCrypt::decrypt(written, cipherKeyText()) : written, plain);
        QCOMPARE(written.startsWith("<?xml"), !encrypt);
        QDomDocument document;
        QVERIFY(document.setContent(plain));
        QCOMPARE(document.documentElement().firstChildElement(QStringLiteral("name")).text(),
                 DevicePreset::sanitizeName(designer.manager()->workingPresetName()));
        QCOMPARE(document.documentElement().elementsByTagName(QStringLiteral("channel-data")).size(), 3);
    }

    // The next dialog starts at the last file; a cancelled one keeps it.
    void pathSetting()
    {
        Vt3Designer designer;
        designer.prepare(1, {0, -1, -1, -1});
        ExportVt3GroupBox panel(designer.manager(), false);
        const QString first = designer.path(QStringLiteral("first.xml"));
        designer.prompts.chooseFileNext(first);
        panel.exportButton()->click();
        // An empty name stands for a cancelled dialog. Two follow the real export: the second
        // dialog shows that the export stored its path, the third that the cancel before it did
        // not overwrite that path.
        designer.prompts.chooseFileNext(QString());
        panel.exportButton()->click();
        designer.prompts.chooseFileNext(QString());
        panel.exportButton()->click();
        QCOMPARE(designer.prompts.fileDialogs().size(), 3);
        QCOMPARE(designer.prompts.fileDialogs().at(1).directory, first);
        QCOMPARE(designer.prompts.fileDialogs().at(2).directory, first);
        QCOMPARE(Vt3Designer::storedPathSetting(), first);
        QVERIFY(designer.prompts.messages().isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("text");
        QTest::newRow("channel on an output without design")
            << "undesigned" << "VT3 channel 2: output 3 has no FIR coefficients";
        QTest::newRow("amplifier project") << "amplifier" << "Only VT3 presets can be exported as VT3 FIR files.";
        QTest::newRow("no working preset") << "no working preset" << "There is no working preset to export.";
        // The %1 is filled in by the test, since the path in the temporary folder is not known
        // when the rows are made.
        QTest::newRow("file that cannot be written") << "unwritable" << "The file %1 could not be written.";
    }

    // Told in a critical box over the panel; nothing is written, and the
    // chosen path is kept all the same.
    void refusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, text);
        Vt3Designer designer(situation == QLatin1String("amplifier") ? Vt3Designer::amplifierDeviceType
                                                                      : Vt3Designer::vt3DeviceType);
        QString file = designer.path(QStringLiteral("refused.xml"));
        if (situation == QLatin1String("undesigned")) {
            // Channel 2 points at output index 2 while two outputs have designs. Raising the count
            // afterwards makes output 3 exist without taps, so the refusal is about its
            // coefficients and not about a missing output.
            designer.prepare(2, {0, 2, -1, -1});
            designer.working()->setOutputCount(3);
        } else if (situation == QLatin1String("no working preset")) {
            // A default address names no preset, which leaves the manager without a working one.
            designer.manager()->setWorkingPresetAddr(Orv::PresetAddr{}, true);
        } else if (situation == QLatin1String("unwritable")) {
            designer.prepare(1, {0, -1, -1, -1});
            // The folder "missing" is not created, so opening the file for writing fails although
            // the preset itself can be exported.
            file = designer.path(QStringLiteral("missing/refused.xml"));
        }
        ExportVt3GroupBox panel(designer.manager(), true);
        designer.prompts.chooseFileNext(file);
        panel.exportButton()->click();

        QCOMPARE(designer.prompts.messages().size(), 1);
        const ScriptedPrompter::Message box = designer.prompts.messages().at(0);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("VT3 FIR Export"));
        // arg() is called just for the text that has a placeholder; on the others Qt would print a
        // warning about a missing argument.
        QCOMPARE(box.text, text.contains(QLatin1String("%1")) ? text.arg(file) : text);
        QVERIFY(box.hasParent);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(Vt3Designer::storedPathSetting(), file);
    }

    // The panel as the designer's left column shows it, with one and with
    // two buttons, under the application's style sheet.
    void screenshots()
    {
        Vt3Designer designer;
        designer.prepare(3, {0, 1, 2, -1});
        qApp->setStyleSheet(loadStyleSheet());
        QWidget column;
        auto *layout = new QVBoxLayout(&column);
        auto *single = new ExportVt3GroupBox(designer.manager(), false);
        layout->addWidget(single);
        // The stretch takes the spare height, so the panel keeps its natural size at the top.
        layout->addStretch();
        column.resize(240, 200);
        column.show();
        // The window has to be on screen before it is grabbed, or the picture could miss its
        // contents.
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QVERIFY(!GuiTest::saveScreenshot(&column, QStringLiteral("exportvt3groupbox-one-button")).isEmpty());
        layout->insertWidget(0, new ExportVt3GroupBox(designer.manager(), true));
        // The old panel goes once the new one is in the layout; deleting it also takes it out of
        // the layout and its parent. The new panel belongs to the column.
        delete single;
        column.resize(240, 230);
        // Lets the pending layout and paint events run, so the second picture shows the new
        // arrangement.
        QApplication::processEvents();
        QVERIFY(!GuiTest::saveScreenshot(&column, QStringLiteral("exportvt3groupbox-two-buttons")).isEmpty());
        // The style sheet applies to the whole application, so it is cleared for whatever runs
        // after this.
        qApp->setStyleSheet(QString());
    }
};

SORVANE_GUITEST_MAIN(TestExportVt3GroupBox)
#include "tst_exportvt3groupbox.moc"
