// The developer tools window: its layout, the plain FIR export of the stored
// working preset with the path it shares with the VT3 panel, and a picture
// of the window after a few commands to the Python device peer.
#include "devicecommbox.h"
#include "devtools.h"
#include "exportvt3groupbox.h"
#include "guitest.h"
#include "orvpeer.h"
#include "requestdoubles.h"
#include "slipdataexchanger.h"
#include "stylesheet.h"
#include "vt3/vt3designer.h"
#include "vt3firxmlexport.h"

#include <QApplication>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

// Exercises DevTools windows built over the preset manager of a Vt3Designer, whose scripted
// prompts stand in for file dialogs and message boxes. The export tests queue a file choice, click
// the export button, and then look at the recorded dialogs and boxes, the stored path setting and
// the file on disk. Holding and releasing the project's designs decides when an export can write.
// The last test needs no prompts: it talks to an OrvPeer through a real SlipDataExchanger and
// counts the answers shown in the terminal.
class TestDevTools : public QObject
{
    Q_OBJECT

private slots:
    void layout()
    {
        Vt3Designer designer;
        SlipDataExchanger exchanger;
        QStandardItemModel devices(0, 3);
        QWidget manager;
        // The manager widget owns the tools window and is declared last, so it goes first at the
        // end of the test and deletes the window while the exchanger, the device model and the
        // designer still exist.
        auto *tools = new DevTools(&exchanger, designer.manager(), &devices, &manager);
        // A widget with a parent is normally drawn inside it; this holds only if DevTools asks to
        // be a window of its own.
        QVERIFY(tools->isWindow());
        QCOMPARE(tools->windowTitle(), QStringLiteral("DevTools"));
        QCOMPARE(tools->exchanger(), &exchanger);
        QCOMPARE(tools->presetManager(), designer.manager());
        // QCOMPARE wants both sides in one type, hence the cast to the base class that
        // deviceList() returns.
        QCOMPARE(tools->deviceList(), static_cast<QAbstractItemModel *>(&devices));
        auto *frame = qobject_cast<QFrame *>(tools->centralWidget());
        QVERIFY(frame);
        auto *layout = qobject_cast<QVBoxLayout *>(frame->layout());
        QVERIFY(layout);
        // The item positions are compared, not just the presence of the widgets, so swapping the
        // device box and the button fails here.
        QCOMPARE(layout->itemAt(0)->widget(), tools->deviceCommBox());
        QCOMPARE(layout->itemAt(1)->widget(), tools->exportButton());
        QCOMPARE(tools->exportButton()->text(), QStringLiteral("Export VT3 plain text..."));
        QCOMPARE(tools->deviceCommBox()->title(), QStringLiteral("Device"));
    }

    // The plain file of the stored working preset, written once the
    // running designs let the working preset be stored.
    void plainExport()
    {
        Vt3Designer designer;
        // The export needs neither an exchanger nor a device list, so both are left null here and
        // in the other export tests.
        DevTools tools(nullptr, designer.manager(), nullptr);
        designer.prepare(2, {1, 0, -1, -1});
        // Held before the click, so that the export finds the working preset not yet stored and
        // has to wait.
        designer.project.designs->hold();
        const QString file = designer.path(QStringLiteral("devtools.xml"));
        designer.prompts.chooseFileNext(file);
        tools.exportButton()->click();
        QCOMPARE(designer.prompts.fileDialogs().size(), 1);
        QCOMPARE(designer.prompts.fileDialogs().at(0).caption, QStringLiteral("Export vt3 XML..."));
        QCOMPARE(designer.prompts.fileDialogs().at(0).filter, QStringLiteral("VT3 FIR XML (*.xml)"));
        QVERIFY(designer.prompts.fileDialogs().at(0).hasParent);
        // The dialog has been answered by now, yet nothing may be on disk while the designs are
        // held.
        QVERIFY(!QFile::exists(file));
        // No explicit wait follows, so the preset must be stored and the file written by the time
        // they are read below.
        designer.project.designs->release();
        const std::unique_ptr<DevicePreset> stored = designer.storedWorkingPreset();
        QVERIFY(stored);
        const QByteArray written = Vt3Designer::readFile(file);
        QVERIFY(written.startsWith("<?xml"));
        // The expected bytes come from the exporter itself, run on the stored preset. This shows
        // which preset was written and in which form; it does not check the XML on its own terms.
        QCOMPARE(written, Vt3FirXmlExport().fileContents(stored.get(), false));
        QVERIFY(designer.prompts.messages().isEmpty());
    }

    // Both start their dialogs at the last file either wrote; a cancelled
    // dialog keeps the path.
    void pathSharedWithPanel()
    {
        Vt3Designer designer;
        designer.prepare(1, {0, -1, -1, -1});
        DevTools tools(nullptr, designer.manager(), nullptr);
        ExportVt3GroupBox panel(designer.manager(), true);
        const QString fromTools = designer.path(QStringLiteral("tools.xml"));
        designer.prompts.chooseFileNext(fromTools);
        tools.exportButton()->click();
        // An empty choice cancels the dialog. It is still recorded, which is how the test learns
        // where it would have opened.
        designer.prompts.chooseFileNext(QString());
        panel.exportButton()->click();
        // Dialogs of both widgets are recorded in one list in the order they open: 0 tools, 1
        // panel (cancelled), 2 panel, 3 tools (cancelled). The cancelled ones show the path left
        // by the other widget.
        QCOMPARE(designer.prompts.fileDialogs().at(1).directory, fromTools);
        QCOMPARE(Vt3Designer::storedPathSetting(), fromTools);

        const QString fromPanel = designer.path(QStringLiteral("panel.xml"));
        designer.prompts.chooseFileNext(fromPanel);
        // The panel's plain text button is used here because its file is compared byte for byte
        // with the one from the tools window.
        panel.plainTextExportButton()->click();
        designer.prompts.chooseFileNext(QString());
        tools.exportButton()->click();
        QCOMPARE(designer.prompts.fileDialogs().at(3).directory, fromPanel);
        QCOMPARE(Vt3Designer::readFile(fromPanel), Vt3Designer::readFile(fromTools));
    }

    // A working preset that stands for a device's preset is not exported.
    void devicePresetNotExported()
    {
        Vt3Designer designer;
        designer.prepare(1, {0, -1, -1, -1});
        RecordingCommunicator communicator;
        FactoryDevice device(&communicator);
        // The address carries a device, where screenshot() passes null for a preset of the
        // project; this is what makes the export skip the preset.
        designer.manager()->setWorkingPresetAddr(Orv::PresetAddr{&device, 0}, true);
        DevTools tools(nullptr, designer.manager(), nullptr);
        const QString file = designer.path(QStringLiteral("device.xml"));
        designer.prompts.chooseFileNext(file);
        tools.exportButton()->click();
        QVERIFY(!QFile::exists(file));
        QVERIFY(designer.prompts.messages().isEmpty());
        // The path is remembered although no file was written, so the setting follows the choice
        // in the dialog and not the success of the export.
        QCOMPARE(Vt3Designer::storedPathSetting(), file);
    }

    // An amplifier project's preset is refused in a box over the window.
    void refusal()
    {
        Vt3Designer designer(Vt3Designer::amplifierDeviceType);
        DevTools tools(nullptr, designer.manager(), nullptr);
        const QString file = designer.path(QStringLiteral("amplifier.xml"));
        // Queued so that a file dialog would find an answer; the test does not check whether one
        // opens before the refusal.
        designer.prompts.chooseFileNext(file);
        tools.exportButton()->click();
        QCOMPARE(designer.prompts.messages().size(), 1);
        QCOMPARE(designer.prompts.messages().at(0).text,
                 QStringLiteral("Only VT3 presets can be exported as VT3 FIR files."));
        QVERIFY(designer.prompts.messages().at(0).hasParent);
        QVERIFY(!QFile::exists(file));
    }

    // The window after a few commands to the device on a pty, under the
    // application's style sheet.
    void screenshot()
    {
        Vt3Designer designer(Vt3Designer::amplifierDeviceType);
        designer.project.addPreset(QStringLiteral("Stage Left"), 2);
        designer.manager()->setWorkingPresetAddr(Orv::PresetAddr{nullptr, 1});
        OrvPeer peer;
        // The peer has to run before the device row is built, since the row takes its port name
        // and address from it.
        QVERIFY2(peer.start(), qPrintable(peer.errorText()));
        SlipDataExchanger exchanger;
        QStandardItemModel devices(0, 3);
        QList<QStandardItem *> row{new QStandardItem(QStringLiteral("ORV 4")), new QStandardItem(QStringLiteral("1.2.0.0")),
                                   new QStandardItem(peer.port().portName())};
        // All three cells carry the same address under Qt::UserRole, so it can be read from
        // whichever column is asked.
        for (QStandardItem *item : row)
            item->setData(QVariant::fromValue(DeviceAddress(peer.port())), Qt::UserRole);
        // The model takes ownership of the items, so the test does not delete them.
        devices.appendRow(row);

        // Set on the application and not on the window, so it is taken back at the end to leave
        // the default look for whatever runs next.
        qApp->setStyleSheet(loadStyleSheet());
        DevTools tools(&exchanger, designer.manager(), &devices);
        tools.resize(420, 520);
        tools.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tools));
        QPlainTextEdit *terminal = tools.deviceCommBox()->terminal();
        // Counts over the whole terminal text, so the number grows with the commands: the waits
        // below ask for 1, 2 and 3 answers in total.
        auto answers = [terminal] { return terminal->toPlainText().count(QStringLiteral("Response received")); };
        tools.findChild<QPushButton *>(QStringLiteral("devDataButton"))->click();
        // Each command waits for its answer before the next click, which keeps the exchanges apart
        // and the order of the terminal text fixed for the picture.
        QVERIFY(OrvPeer::waitUntil([&] { return answers() >= 1; }, 30000));
        // The box keeps this value for both the send and the recall click.
        tools.findChild<QSpinBox *>(QStringLiteral("presetIdxBox"))->setValue(2);
        tools.findChild<QPushButton *>(QStringLiteral("sendPresetButton"))->click();
        QVERIFY(OrvPeer::waitUntil([&] { return answers() >= 2; }, 30000));
        tools.findChild<QPushButton *>(QStringLiteral("recallPresetButton"))->click();
        QVERIFY(OrvPeer::waitUntil([&] { return answers() >= 3; }, 30000));
        QVERIFY(!GuiTest::saveScreenshot(&tools, QStringLiteral("devtools-terminal")).isEmpty());
        qApp->setStyleSheet(QString());
    }
};

SORVANE_GUITEST_MAIN(TestDevTools)
#include "tst_devtools.moc"
