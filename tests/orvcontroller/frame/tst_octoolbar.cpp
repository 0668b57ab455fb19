// The controller toolbar on a simulated device: the preset list with its
// icons and "*", the action states from link state, firmware and the active
// preset, the link lamp, master gain both ways, naming a new user preset
// (Escape, Enter, a name that needs cleaning), user preset files (names,
// XML and binary, refused imports that change nothing, an exported file
// imported again, exports cut short), a failed deletion, a submitted preset
// that adds nothing to the list, nothing listed at the running preset's slot,
// and its picture under the application style sheet.

#include "isolatedenvironment.h"
#include "commonconstants.h"
#include "guitest.h"
#include "inputselectormodel.h"
#include "ledindicator.h"
#include "livedevice.h"
#include "monochromeicon.h"
#include "octoolbar.h"
#include "orvdevicehelpers.h"
#include "presetxmlreader.h"
#include "scriptedprompter.h"
#include "stoppedwriter.h"
#include "stylesheet.h"
#include "userpresetsync.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cstdio>

using namespace LiveDevice;

namespace {

// QIcon has no equality operator, so icons are compared as pictures, both rendered at the same 16
// x 16 size. A null icon is tested with isNull() instead.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

// The address of the gain below output k, counted from 0. Setting a value there on the user preset
// is how the tests make a live change.
TreeItemAddress outputGain(int k)
{
    return at(output(k), "gain");
}

// Exports the toolbar's preset to the path through the save dialog,
// replacing the file there; false when the toolbar says it failed.
bool exportTo(OcToolbar *toolbar, const QString &path)
{
    ScriptedPrompter prompts;
    prompts.chooseFileNext(path);
    // The Yes is queued whether or not a file stands at the path; it lets an export go through
    // that asks before replacing one.
    prompts.pressNext(QMessageBox::Yes);
    toolbar->exportAction()->trigger();
    // Only this title counts as a failure, so another recorded message, such as a question about
    // replacing the file, does not turn the result to false.
    for (const ScriptedPrompter::Message &message : prompts.messages()) {
        if (message.title == QLatin1String("Error Exporting Preset"))
            return false;
    }
    // A file left by an earlier export is no proof of success, so the export must also have asked
    // for exactly one file.
    return prompts.fileDialogs().size() == 1 && QFile::exists(path);
}

// The user picks one of the save dialog's filters.
class FilterChoosingPrompter : public ScriptedPrompter
{
public:
    // Position in the ";;"-separated filter list. In the list expected below, 0 is the XML filter
    // and 1 the binary one; an index beyond the list selects an empty filter.
    int filterIndex = 0;

protected:
    QString chooseSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                               const QString &filter, QString *selectedFilter, QString *shownFolder) override
    {
        *selectedFilter = filter.split(QStringLiteral(";;")).value(filterIndex);
        // The filter is set before the base class is asked, which still supplies the path queued
        // with chooseFileNext() and records the dialog's caption and filter.
        return ScriptedPrompter::chooseSaveFileName(parent, caption, directory, filter, selectedFilter, shownFolder);
    }
};

} // namespace

// Runs the toolbar against a simulated device. Apart from runningSlotIsNeverListed(), which wires
// up a recorded device by hand, each test calls makeToolbar() first; init() and cleanup() bracket
// each data row, so rows share neither device, toolbar, folder nor the stored export path.
class TestOcToolbar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void presetListFollowsTheDevice();
    void firmwareWithoutUserPresets();
    void linkLampAndActions();
    void inputSelectorFollowsTheInputTypes_data();
    void inputSelectorFollowsTheInputTypes();
    void masterGainBothWays();
    void namingANewPreset_data();
    void namingANewPreset();
    void escapeSavesNothing();
    void exportNamesAndFormats_data();
    void exportNamesAndFormats();
    void refusedImportsChangeNothing_data();
    void refusedImportsChangeNothing();
    void importTakesAMatchingPreset();
    void exportedPresetImportsAgain_data();
    void exportedPresetImportsAgain();
    void interruptedExportsLeaveNothingBehind();
    void failedDeletionIsShown();
    void submittedPresetIsNotListed();
    void runningSlotIsNeverListed();
    void picture();

private:
    // The defaults give a device that supports user presets and a toolbar outside developer mode.
    // Tests name only what they vary; a later argument such as the input type forces them to spell
    // out the firmware too.
    void makeToolbar(bool developerMode = false, const VersionNumber &firmware = VersionNumber(1, 0, 0, 0),
                     int inputType = -1, const QString &baseName = QStringLiteral("Stage Base"));
    QStringList itemTexts() const;
    bool noPresetActionEnabled() const;

    // The toolbar keeps its last folders in the settings: this test's own,
    // not those of whoever runs it.
    IsolatedEnvironment m_environment;
    // Owns the user preset, manager, registry and device that the toolbar is given as raw
    // pointers. It is declared before m_toolbar so that even implicit destruction, which runs in
    // reverse order, ends the toolbar first.
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<OcToolbar> m_toolbar;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOcToolbar::init()
{
    // Replacing the directory object deletes the previous folder with its files, so a data row
    // never meets a file exported by the row before it.
    m_dir = std::make_unique<QTemporaryDir>();
    // refusedImportsChangeNothing() checks that this key is absent, so a path stored earlier must
    // not survive into a test.
    QSettings().remove(QLatin1String(OcToolbar::userPresetPathKey));
}

void TestOcToolbar::cleanup()
{
    // The toolbar goes first because it holds raw pointers into the setup.
    m_toolbar.reset();
    m_setup.reset();
    QSettings().remove(QLatin1String(OcToolbar::userPresetPathKey));
}

void TestOcToolbar::makeToolbar(bool developerMode, const VersionNumber &firmware, int inputType,
                                const QString &baseName)
{
    m_setup = std::make_unique<Setup>(firmware, inputType, baseName);
    m_toolbar = std::make_unique<OcToolbar>(m_setup->user.get(), m_setup->manager.get(), m_setup->registry.get(),
                                            developerMode);
    // The second position is known only after events have been processed, so the toolbar gets the
    // device once it has arrived. exportUntilKilled() keeps the same order.
    QTRY_VERIFY(m_setup->device->secondPosition().has_value());
    m_toolbar->setDevice(m_setup->device.get());
    // Preset actions are disabled while the link is synchronizing, so a test may look at them or
    // trigger them only from here on.
    QVERIFY(m_setup->waitInSync());
}

// The texts as shown, including the "*" of a changed preset; comparing the whole list therefore
// checks names, order and the dirty mark at once.
QStringList TestOcToolbar::itemTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_toolbar->presetSelector()->count(); ++i)
        texts << m_toolbar->presetSelector()->itemText(i);
    return texts;
}

bool TestOcToolbar::noPresetActionEnabled() const
{
    // Separators are actions as well and are enabled by default, so counting them would make the
    // answer false for a menu with nothing to choose.
    for (QAction *action : m_toolbar->presetMenu()->actions()) {
        if (!action->isSeparator() && action->isEnabled())
            return false;
    }
    return true;
}

void TestOcToolbar::presetListFollowsTheDevice()
{
    makeToolbar();
    QCOMPARE(m_toolbar->deviceNameEdit()->text(), QStringLiteral("Amp 1"));
    QCOMPARE(itemTexts(), QStringList{QStringLiteral("Stage Base")});
    QCOMPARE(iconImage(m_toolbar->presetSelector()->itemIcon(0)),
             iconImage(monochromeIcon(QStringLiteral("factory32"), 0)));
    QVERIFY(m_toolbar->presetMenuButton()->isEnabled());
    QVERIFY(m_toolbar->exportAction()->isEnabled());
    QVERIFY(!m_toolbar->revertAction()->isEnabled());
    QVERIFY(!m_toolbar->deleteAction()->isEnabled());
    // The expectation is worked out from the device, so it holds whichever slot the setup left
    // active: disabled at slot 0, enabled at any other.
    QCOMPARE(m_toolbar->saveNewAction()->isEnabled(), m_setup->device->presetList().activeSlot() != 0);

    // A live change makes the active preset dirty: "*" and revert.
    m_setup->user->setValue(outputGain(0), -6.0);
    QTRY_COMPARE(itemTexts(), QStringList{QStringLiteral("Stage Base*")});
    // The "*" may appear while the change is still under way, when the actions are disabled; they
    // are checked only after the link has settled.
    QVERIFY(m_setup->waitInSync());
    QVERIFY(m_toolbar->revertAction()->isEnabled());
    // The active preset is still the base preset, which can be reverted but not overwritten,
    // however much it was changed.
    QVERIFY(!m_toolbar->overwriteAction()->isEnabled());

    // Saved as a new user preset, it is listed with the user icon, active
    // and clean; overwriting and deleting become possible once it changes.
    m_toolbar->saveNewAction()->trigger();
    // Selects the suggested name so that the typed text replaces it instead of being added to it.
    QTest::keyClick(m_toolbar->presetNameEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(m_toolbar->presetNameEdit(), QStringLiteral("Club"));
    QTest::keyClick(m_toolbar->presetNameEdit(), Qt::Key_Return);
    // Storing a preset takes longer than a single change, hence 20 seconds instead of the macro's
    // default of five.
    QTRY_COMPARE_WITH_TIMEOUT(itemTexts(), (QStringList{QStringLiteral("Stage Base"), QStringLiteral("Club")}), 20000);
    QVERIFY(m_setup->waitInSync());
    // The new entry being listed and being the current one are two conditions, so the selection is
    // waited for on its own.
    QTRY_COMPARE(m_toolbar->presetSelector()->currentText(), QStringLiteral("Club"));
    QCOMPARE(iconImage(m_toolbar->presetSelector()->itemIcon(1)),
             iconImage(monochromeIcon(QStringLiteral("smile32"), 0)));
    QVERIFY(m_toolbar->deleteAction()->isEnabled());
    m_setup->user->setValue(outputGain(1), -3.0);
    QTRY_COMPARE(m_toolbar->presetSelector()->currentText(), QStringLiteral("Club*"));
    QVERIFY(m_setup->waitInSync());
    QVERIFY(m_toolbar->overwriteAction()->isEnabled());
    QVERIFY(m_toolbar->revertAction()->isEnabled());
    QVERIFY(m_toolbar->deleteAction()->isEnabled());
}

void TestOcToolbar::firmwareWithoutUserPresets()
{
    // The only test with a firmware older than user presets: the device still shows its one
    // preset, but without an icon, and the menu button's tool tip gives the reason.
    makeToolbar(false, VersionNumber(0, 9, 9, 102));
    QVERIFY(!m_toolbar->presetMenuButton()->isEnabled());
    QCOMPARE(m_toolbar->presetMenuButton()->toolTip(), QStringLiteral("Firmware on Device doesn't support User Presets"));
    QCOMPARE(itemTexts(), QStringList{QStringLiteral("Stage Base")});
    QVERIFY(m_toolbar->presetSelector()->itemIcon(0).isNull());
    QVERIFY(noPresetActionEnabled());
}

void TestOcToolbar::linkLampAndActions()
{
    makeToolbar();
    QCOMPARE(m_toolbar->linkIndicator()->brush.color(), QColor(50, 120, 179));
    QCOMPARE(m_toolbar->linkIndicator()->toolTip(), QStringLiteral("In Sync"));

    // A master gain request on its way: orange, nothing to do with presets.
    m_toolbar->masterGainBox()->setValue(-10.0);
    // Checked without polling, before events are processed: the state has to change within
    // setValue(). A waiting check could miss it, since the device's answer brings the link back in
    // sync.
    QCOMPARE(m_setup->manager->linkState(), int(SyncManager::LinkSynchronizing));
    QCOMPARE(m_toolbar->linkIndicator()->brush.color(), QColor(255, 172, 58));
    QCOMPARE(m_toolbar->linkIndicator()->toolTip(), QStringLiteral("Synchronizing..."));
    QVERIFY(noPresetActionEnabled());
    QVERIFY(m_setup->waitInSync());
    QVERIFY(m_toolbar->exportAction()->isEnabled());

    // The device falls silent: red once the connection times out.
    m_setup->device->setOnline(false);
    // The lamp turns red only after the manager notices the missing answers, so the wait is far
    // longer than for an ordinary change.
    QTRY_COMPARE_WITH_TIMEOUT(m_setup->manager->linkState(), int(SyncManager::LinkOutOfSync), 30000);
    QCOMPARE(m_toolbar->linkIndicator()->brush.color(), QColor(Qt::red));
    QCOMPARE(m_toolbar->linkIndicator()->toolTip(), QStringLiteral("Out of Sync"));
    QVERIFY(noPresetActionEnabled());
}

void TestOcToolbar::inputSelectorFollowsTheInputTypes_data()
{
    QTest::addColumn<int>("inputType");
    QTest::addColumn<bool>("enabled");
    // The first two rows use input types that follow the device's setting, a single input and a
    // sum of two; the third is tied to a fixed analog input, so choosing an input would have no
    // effect on it.
    QTest::newRow("device setting 1") << int(Orv::InputUser1) << true;
    QTest::newRow("device setting 3+4") << int(Orv::InputUserSum34) << true;
    QTest::newRow("analog 1") << int(Orv::InputAnalog1) << false;
}

// The input can be chosen only while the preset's inputs take it from the
// device's setting.
void TestOcToolbar::inputSelectorFollowsTheInputTypes()
{
    QFETCH(int, inputType);
    QFETCH(bool, enabled);
    makeToolbar(false, VersionNumber(1, 0, 0, 0), inputType);
    QCOMPARE(m_toolbar->inputSelector()->isEnabled(), enabled);
}

void TestOcToolbar::masterGainBothWays()
{
    makeToolbar();
    const PresetDescription &description = *m_setup->user->description();
    // Gives the mute a known state, because the value read back from the device below carries gain
    // and mute together.
    m_toolbar->muteButton()->setChecked(false);
    // The slider counts tenths of a decibel: -123 shows as -12.3 in the box, and a gain of 6.0
    // puts the slider at 60.
    m_toolbar->masterGainSlider()->setValue(-123);
    QCOMPARE(m_toolbar->masterGainBox()->value(), -12.3);
    QVERIFY(m_setup->manager->isMasterGainPending());
    QVERIFY(m_setup->waitInSync());
    // Read from the device and not from the controls, which proves that the request arrived and
    // was converted back to the same gain.
    const QPair<double, bool> sent = Orv::gainAndMuteForDevice(m_setup->device.get(), description);
    QCOMPARE(sent.first, -12.3);
    QCOMPARE(sent.second, false);

    // From the device: both controls move, nothing is sent.
    m_toolbar->onMasterGainChanged(6.0, true);
    // Moving the controls from code also emits their change signals. The checks that nothing is
    // pending and the link is still in sync would fail if those signals sent the device's own
    // value back to it.
    QCOMPARE(m_toolbar->masterGainBox()->value(), 6.0);
    QCOMPARE(m_toolbar->masterGainSlider()->value(), 60);
    QVERIFY(m_toolbar->muteButton()->isChecked());
    QVERIFY(!m_setup->manager->isMasterGainPending());
    QCOMPARE(m_setup->manager->linkState(), int(SyncManager::LinkInSync));
}

void TestOcToolbar::namingANewPreset_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "Club" << "Club";
    // The outer blanks go, leaving "Hall/2 *"; then the slash and the asterisk each become an
    // underscore while the inner blank stays, which gives "Hall_2 _".
    QTest::newRow("odd characters") << "  Hall/2 *  " << "Hall_2 _";
    QTest::newRow("empty") << "" << "(unnamed)";
}

void TestOcToolbar::namingANewPreset()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    makeToolbar();
    m_toolbar->saveNewAction()->trigger();
    QVERIFY(m_toolbar->isEditingName());
    // Page 1 of the stack holds the name editor and page 0 the preset list.
    QCOMPARE(m_toolbar->presetStack()->currentIndex(), 1);
    QCOMPARE(m_toolbar->presetNameEdit()->text(), QStringLiteral("My Stage Base"));
    // The suggestion is "My " plus the current name, selected as a whole so that typing replaces
    // it.
    QCOMPARE(m_toolbar->presetNameEdit()->selectedText(), QStringLiteral("My Stage Base"));
    QVERIFY(!m_toolbar->exportAction()->isEnabled());
    m_toolbar->presetNameEdit()->setText(typed);
    // setText() does not emit editingFinished(), so the signal is emitted by hand; this ends the
    // editing without depending on key presses or focus.
    emit m_toolbar->presetNameEdit()->editingFinished();
    QVERIFY(!m_toolbar->isEditingName());
    QCOMPARE(m_toolbar->presetStack()->currentIndex(), 0);
    // The base preset stays at index 0 and the new one is appended at index 1.
    QTRY_COMPARE_WITH_TIMEOUT(m_setup->device->presetList().count(), 2, 20000);
    QCOMPARE(m_setup->device->presetList().nameAt(1), stored);
}

void TestOcToolbar::escapeSavesNothing()
{
    makeToolbar();
    m_toolbar->show();
    // Taken before the naming starts, so the comparison at the end shows any store the device
    // received meanwhile.
    const QList<PresetPosition> stored = m_setup->device->storedPositions();
    m_toolbar->saveNewAction()->trigger();
    QTest::keyClick(m_toolbar->presetNameEdit(), Qt::Key_Escape);
    QVERIFY(!m_toolbar->isEditingName());
    QCOMPARE(m_toolbar->presetStack()->currentIndex(), 0);
    QVERIFY(m_toolbar->exportAction()->isEnabled());
    // Losing the focus afterwards finishes no editing either.
    emit m_toolbar->presetNameEdit()->editingFinished();
    // Gives a wrongly started save time to reach the device; without the pause the checks below
    // would pass before anything could arrive.
    QTest::qWait(300);
    QCOMPARE(m_setup->device->presetList().count(), 1);
    QCOMPARE(m_setup->device->storedPositions(), stored);
}

void TestOcToolbar::exportNamesAndFormats_data()
{
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("binaryFilter");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("name");
    QTest::newRow("clean preset") << false << "club" << false << "club.oxp" << false << "Stage Base";
    // A changed preset no longer matches the one it is named after, so the file carries "Export
    // from " and the device name. The typed suffix is already right and is not doubled.
    QTest::newRow("changed preset") << true << "changed.oxp" << false << "changed.oxp" << false
                                    << "Export from Amp 1";
    QTest::newRow("upper-case BIN is XML") << false << "x.BIN" << false << "x.BIN.oxp" << false << "Stage Base";
    // The chosen filter decides the format, not the typed suffix: under the XML filter "x.bin"
    // becomes "x.bin.oxp", while the next row keeps "x.bin" because the binary filter is selected.
    QTest::newRow("bin typed under the XML filter") << false << "x.bin" << false << "x.bin.oxp" << false
                                                    << "Stage Base";
    QTest::newRow("binary image") << false << "x.bin" << true << "x.bin" << true << "Stage Base";
}

void TestOcToolbar::exportNamesAndFormats()
{
    QFETCH(bool, dirty);
    QFETCH(QString, typed);
    QFETCH(bool, binaryFilter);
    QFETCH(QString, fileName);
    QFETCH(bool, binary);
    QFETCH(QString, name);
    // Developer mode is on because these rows need the binary filter in the save dialog.
    makeToolbar(true);
    if (dirty) {
        m_setup->user->setValue(outputGain(0), -6.0);
        // The exported name depends on the dirty state, so the export must not start before the
        // device reports it.
        QTRY_VERIFY(m_setup->device->isActivePresetDirty());
        QVERIFY(m_setup->waitInSync());
    }
    const QString path = m_dir->filePath(fileName);
    FilterChoosingPrompter prompts;
    prompts.filterIndex = binaryFilter ? 1 : 0;
    prompts.chooseFileNext(m_dir->filePath(typed));
    m_toolbar->exportAction()->trigger();
    QCOMPARE(prompts.messages().size(), 0);
    QCOMPARE(prompts.fileDialogs().size(), 1);
    QCOMPARE(prompts.fileDialogs().at(0).caption, QStringLiteral("Export User Preset..."));
    QCOMPARE(prompts.fileDialogs().at(0).filter,
             QStringLiteral("User Presets (*.oxp);;Binary for Debugging (*.bin)"));
    // The setting keeps the path actually written, with the suffix added, and not the one typed:
    // typing "club" stores a path ending in "club.oxp".
    QCOMPARE(QSettings().value(QLatin1String(OcToolbar::userPresetPathKey)).toString(), path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.startsWith("<?xml"), !binary);
    if (!binary) {
        QBuffer buffer;
        buffer.setData(bytes);
        // The buffer is handed over unopened; the reader opens it. The returned preset belongs to
        // the caller.
        std::unique_ptr<DevicePreset> read(PresetXmlReader::loadPreset(&buffer, m_setup->registry.get()));
        QVERIFY(read);
        QCOMPARE(read->presetTypeId(), 6501);
        QCOMPARE(read->name(), name);
    } else {
        // The image is not decoded here; it must only lack the XML start and be longer than 64
        // bytes, so the name column has no effect in this row.
        QVERIFY(bytes.size() > 64);
    }
    // The window's own preset keeps its name.
    QVERIFY(m_setup->user->name() != QStringLiteral("Export from Amp 1"));
}

void TestOcToolbar::refusedImportsChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // "%1" stands for the path, which is known only once the test has its temporary folder.
    QTest::newRow("unreadable") << "garbage" << "The preset file %1 could not be read.";
    QTest::newRow("missing") << "missing" << "The preset file %1 could not be read.";
    QTest::newRow("base preset type") << "foreign" << "The preset \"Stage Base\" is not of a supported type.";
    QTest::newRow("other base name")
        << "mismatch" << "The preset \"Moved\" refers to a base preset that is not found on the device \"Amp 1\".";
}

void TestOcToolbar::refusedImportsChangeNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    makeToolbar();
    const QString path = m_dir->filePath(QStringLiteral("in.oxp"));
    if (kind == QLatin1String("garbage")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text breaks off inside an attribute value, so the reader meets a file that starts
        // like XML but cannot be completed. The "missing" row matches none of these branches and
        // leaves no file at all.
        file.write("<?xml version=\"1.0\"?><device type=\"");
    } else if (kind == QLatin1String("foreign")) {
        // A valid preset file of the base type, so the refusal comes from the type and not from
        // the reading.
        makeBasePreset(*m_setup->registry)->save(path);
    } else if (kind == QLatin1String("mismatch")) {
        std::unique_ptr<DevicePreset> copy(m_setup->user->clone());
        copy->setName(QStringLiteral("Moved"));
        // The copy is a proper user preset; only its reference to "Other Base" at slot 0, which
        // the device does not hold, makes it unacceptable.
        Orv::setPresetReference(copy.get(), QStringLiteral("Other Base"), 0);
        copy->save(path);
    }
    const QList<PresetPosition> stored = m_setup->device->storedPositions();
    ScriptedPrompter prompts;
    prompts.chooseFileNext(path);
    m_toolbar->importAction()->trigger();
    QCOMPARE(prompts.fileDialogs().size(), 1);
    QCOMPARE(prompts.fileDialogs().at(0).caption, QStringLiteral("Import User Preset..."));
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().at(0).icon, QMessageBox::Critical);
    QCOMPARE(prompts.messages().at(0).title, QStringLiteral("Error Importing Preset"));
    // arg() is applied only where there is a placeholder, since QString warns about a missing one.
    QCOMPARE(prompts.messages().at(0).text, text.contains(QLatin1String("%1")) ? text.arg(path) : text);
    QTest::qWait(200);
    QCOMPARE(m_setup->device->storedPositions(), stored);
    QCOMPARE(m_setup->manager->linkState(), int(SyncManager::LinkInSync));
    // The setting holds exported files only.
    QVERIFY(!QSettings().contains(QLatin1String(OcToolbar::userPresetPathKey)));
}

void TestOcToolbar::importTakesAMatchingPreset()
{
    makeToolbar();
    const QString path = m_dir->filePath(QStringLiteral("hall.oxp"));
    // A clone keeps the reference to the device's base preset; only its name differs, so the
    // import has no reason to refuse it.
    std::unique_ptr<DevicePreset> copy(m_setup->user->clone());
    copy->setName(QStringLiteral("Hall"));
    copy->save(path);
    ScriptedPrompter prompts;
    prompts.chooseFileNext(path);
    m_toolbar->importAction()->trigger();
    QCOMPARE(prompts.messages().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(itemTexts(), (QStringList{QStringLiteral("Stage Base"), QStringLiteral("Hall")}), 20000);
}

void TestOcToolbar::exportedPresetImportsAgain_data()
{
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("readName");
    QTest::newRow("plain name") << "Stage Base" << "Stage Base";
    // Names may end in blanks; reading a preset file trims its texts.
    QTest::newRow("name ending in a blank") << "Stage Base " << "Stage Base";
    QTest::newRow("name ending in blanks") << "Stage Base   " << "Stage Base";
}

// A file the toolbar wrote imports again on the same device.
void TestOcToolbar::exportedPresetImportsAgain()
{
    QFETCH(QString, baseName);
    QFETCH(QString, readName);
    // With the base named "Stage Base   ", the file's texts are read back as "Stage Base", yet the
    // import must still find its base on the device. Afterwards index 0 keeps the blanks and index
    // 1 holds the trimmed name.
    makeToolbar(false, VersionNumber(1, 0, 0, 0), -1, baseName);
    QCOMPARE(itemTexts(), QStringList{baseName});
    const QString path = m_dir->filePath(QStringLiteral("own.oxp"));
    ScriptedPrompter prompts;
    prompts.chooseFileNext(path);
    m_toolbar->exportAction()->trigger();
    QVERIFY(QFile::exists(path));

    prompts.chooseFileNext(path);
    m_toolbar->importAction()->trigger();
    // One prompter serves both steps, so two dialogs in all means one for the export and one for
    // the import.
    QCOMPARE(prompts.fileDialogs().size(), 2);
    QCOMPARE(prompts.messages().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_setup->device->presetList().count(), 2, 20000);
    QCOMPARE(m_setup->device->presetList().nameAt(0), baseName);
    QCOMPARE(m_setup->device->presetList().nameAt(1), readName);
    QTRY_COMPARE_WITH_TIMEOUT(itemTexts(), (QStringList{baseName, readName}), 20000);
    QVERIFY(m_setup->waitInSync());
    // Asked again after the sync, because storing goes on after the import action returns and a
    // failure there would show up as a late message.
    QCOMPARE(prompts.messages().size(), 0);
}

void TestOcToolbar::interruptedExportsLeaveNothingBehind()
{
    makeToolbar();
    const QString path = m_dir->filePath(QStringLiteral("stage.oxp"));
    // Puts a complete file at the path first, so the exports that follow all replace an existing
    // one.
    QVERIFY(exportTo(m_toolbar.get(), path));
    // Adds the destination to the names a stopped export left and sorts them, so that the result
    // can be compared with the folder's entries.
    const auto withExport = [](QStringList names) {
        names << QStringLiteral("stage.oxp");
        names.sort();
        return names;
    };

    // Another controller exports to the same file, over and over, and is
    // killed amid an export: what it left goes with the next export.
    {
        // The child process is this same program: with the variable set to the path, main() runs
        // exportUntilKilled() instead of the tests.
        StoppedWriter killed(QStringLiteral("SORVANE_EXPORT_LOOP"), path);
        QVERIFY(killed.isReady());
        const QStringList left = killed.stopWhileWriting();
        QVERIFY2(!left.isEmpty(), "no export of the other process was caught under way");
        QVERIFY(killed.kill());
        // Killing the child removes nothing: its unfinished files still lie beside the intact
        // destination.
        QCOMPARE(killed.entries(), withExport(left));
    }
    QVERIFY(exportTo(m_toolbar.get(), path));
    // Hidden entries are listed too, so a leftover with a hidden name would be noticed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("stage.oxp")});
    QFile file(path);
    const std::unique_ptr<DevicePreset> read(PresetXmlReader::loadPreset(&file, m_setup->registry.get()));
    QVERIFY(read);
    QCOMPARE(read->name(), QStringLiteral("Stage Base"));

    // An export under way in another process keeps what it writes, and ends
    // well.
    StoppedWriter running(QStringLiteral("SORVANE_EXPORT_LOOP"), path);
    QVERIFY(running.isReady());
    // This child is only stopped, at a point where it holds its lock, and will go on later. That
    // is the difference from the killed one: this toolbar's export must succeed without clearing
    // away the files of a process that still lives.
    const QStringList held = running.stopWhileWriting(StoppedWriter::WhileLocked);
    QVERIFY2(!held.isEmpty(), "no export of the other process was caught under way");
    QVERIFY(exportTo(m_toolbar.get(), path));
    QCOMPARE(running.entries(), withExport(held));
    running.resume();
    // Its file replaced the destination; the next export under way shows
    // that the child went on (having said whether that one failed).
    QTRY_VERIFY(!running.entries().contains(held.first()));
    QVERIFY(!running.stopWhileWriting().isEmpty());
    QVERIFY(running.kill());
    // The child prints "failed" for each export that went wrong, so empty output means none did,
    // including the one that was held up.
    QCOMPARE(running.output(), QByteArray());
}

void TestOcToolbar::failedDeletionIsShown()
{
    makeToolbar();
    m_toolbar->saveNewAction()->trigger();
    m_toolbar->presetNameEdit()->setText(QStringLiteral("Club"));
    emit m_toolbar->presetNameEdit()->editingFinished();
    QTRY_COMPARE_WITH_TIMEOUT(m_toolbar->presetSelector()->currentText(), QStringLiteral("Club"), 20000);
    QVERIFY(m_setup->waitInSync());
    QVERIFY(m_toolbar->deleteAction()->isEnabled());

    // The simulated device turns the deletion down, so the toolbar has to learn of the failure
    // from the answer.
    m_setup->device->refuseDeletion = true;
    ScriptedPrompter prompts;
    m_toolbar->deleteAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(prompts.messages().size(), 1, 20000);
    QCOMPARE(prompts.messages().at(0).title, QStringLiteral("Failed Deleting User Preset"));
    QCOMPARE(prompts.messages().at(0).text, QStringLiteral("The preset could not be deleted from Amp 1."));
    QCOMPARE(m_setup->device->presetList().count(), 2);

    // Accepted, the preset leaves the list.
    m_setup->device->refuseDeletion = false;
    m_toolbar->deleteAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_toolbar->presetSelector()->count(), 1, 20000);
    // Only the beginning is compared, because the base preset may carry a "*" after the deletion.
    QVERIFY(itemTexts().at(0).startsWith(QStringLiteral("Stage Base")));
    // Still the one message from the refused attempt: the successful deletion reports nothing.
    QCOMPARE(prompts.messages().size(), 1);
}

// The limiter's "Submit" sends the whole user preset to the slot of the
// running preset: the list keeps its presets, the active one changed.
void TestOcToolbar::submittedPresetIsNotListed()
{
    makeToolbar();
    QCOMPARE(itemTexts(), QStringList{QStringLiteral("Stage Base")});
    m_setup->manager->submitPreset();
    QCOMPARE(m_setup->manager->linkState(), int(SyncManager::LinkSynchronizing));
    QVERIFY(m_setup->waitInSync());
    QTRY_COMPARE(itemTexts(), QStringList{QStringLiteral("Stage Base*")});
    QCOMPARE(m_setup->device->presetList().names(), QStringList{QStringLiteral("Stage Base")});
    QVERIFY(m_toolbar->revertAction()->isEnabled());
}

// Slot 255 holds what a device runs; should a device list something there,
// the list leaves it out, and each item still recalls the preset it shows.
void TestOcToolbar::runningSlotIsNeverListed()
{
    // Built without makeToolbar(), because the recorded device answers only what the test tells it
    // to and can so list entries at slot 255.
    const std::unique_ptr<ORVDeviceConfigRepo> registry = makeRegistry();
    RecordedDevice recorded(*registry);
    std::unique_ptr<DevicePreset> user(registry->createPreset(UserType));
    SyncManager manager(user.get(), recorded.device.get(), nullptr);
    OcToolbar toolbar(user.get(), &manager, registry.get(), false);
    toolbar.setDevice(recorded.device.get());
    // The entries at 255 stand between and behind the others, one with each flag value, so item
    // and entry numbers differ: "Mine" is the third entry but the second item. A recall that used
    // the item's index as an entry index would pick the wrong preset.
    recorded.fillPresetList(entry(0, false, "Speech") + entry(255, true, "NoName") + entry(1, true, "Mine")
                            + entry(255, false, "Running"));
    recorded.reportActivePreset(PresetPosition(1, true), 0);
    QComboBox *list = toolbar.presetSelector();
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    QCOMPARE(texts, (QStringList{QStringLiteral("Speech"), QStringLiteral("Mine")}));
    QCOMPARE(list->currentText(), QStringLiteral("Mine"));

    // A recall names the position of the item chosen.
    const auto recalled = [&recorded]() -> QPair<int, bool> {
        // The false asks for commands with REQ clear, which leaves out messages that merely read
        // the active preset.
        const QList<DeviceCommand> recalls = recorded.unanswered(V2DeviceCommandFactory::ActivePresetMsg, false);
        // No position has slot -1, so a recall that was never sent fails the comparison instead of
        // calling last() on an empty list.
        if (recalls.isEmpty())
            return {-1, false};
        const QByteArray field = message(recalls.last()).payload();
        // Marks the recall as answered, so the next call finds only the one sent after it.
        recorded.answer(recalls.last());
        // The same layout as in reportActivePreset(): byte 2 is the slot and bit 0x02 of byte 1
        // the flag. A recall of "Mine" therefore gives slot 1 with the flag set.
        return {quint8(field.at(2)), bool(quint8(field.at(1)) & 0x02)};
    };
    list->setCurrentIndex(0);
    // Lets the queued command reach the recording communicator before it is looked for.
    QCoreApplication::processEvents();
    QCOMPARE(recalled(), qMakePair(0, false));
    list->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QCOMPARE(recalled(), qMakePair(1, true));
}

void TestOcToolbar::picture()
{
    makeToolbar();
    m_toolbar->setStyleSheet(loadStyleSheet());
    m_toolbar->resize(1024, 53);
    // The screenshots are saved, not compared; the only check in this test is that the second one
    // was taken with the name editor showing.
    GuiTest::saveScreenshot(m_toolbar.get(), QStringLiteral("octoolbar"));
    m_toolbar->saveNewAction()->trigger();
    GuiTest::saveScreenshot(m_toolbar.get(), QStringLiteral("octoolbar-naming"));
    QCOMPARE(m_toolbar->presetStack()->currentIndex(), 1);
}

namespace {

// The child of interruptedExportsLeaveNothingBehind: a toolbar in sync with
// its device exports its preset to the path until it is killed.
int exportUntilKilled(const QString &path)
{
    Setup setup;
    OcToolbar toolbar(setup.user.get(), setup.manager.get(), setup.registry.get(), false);
    QElapsedTimer clock;
    clock.start();
    // A loop with its own limit of 60 seconds, because the QTRY macros return without a value and
    // so do not fit a function returning int.
    while (!setup.device->secondPosition().has_value() && clock.elapsed() < 60000)
        QTest::qWait(10);
    toolbar.setDevice(setup.device.get());
    if (!setup.waitInSync())
        return 1;
    std::printf("exporting\n");
    // Output to a pipe is buffered in blocks, so without the flush the waiting parent would not
    // see the line.
    std::fflush(stdout);
    // Exports follow each other without a pause, which gives the parent a good chance to stop the
    // process amid one; the loop ends only when the process is killed.
    for (;;) {
        if (!exportTo(&toolbar, path)) {
            std::printf("failed\n");
            std::fflush(stdout);
        }
    }
}

} // namespace

// Built like SORVANE_GUITEST_MAIN, but serves the child first.
int main(int argc, char *argv[])
{
    GuiTest::prepareApplication();
    QApplication app(argc, argv);
    GuiTest::configureApplication();
    // Read after the application object exists, since the child builds widgets too.
    const QString exportLoop = qEnvironmentVariable("SORVANE_EXPORT_LOOP");
    if (!exportLoop.isEmpty()) {
        // Drops Qt's own messages, so that the child's output holds nothing but the lines
        // exportUntilKilled() prints; the parent expects it to be empty at the end.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        // Returns before the tests are run; otherwise the child would run them as well and start
        // children of its own.
        return exportUntilKilled(exportLoop);
    }
    TestOcToolbar test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_octoolbar.moc"
