/*
 * Checks a six-row editor in which each row belongs to one hardware output: a combo box sets its
 * output-map and a button its phase-inversion. setPreset() binds the editor through a
 * UiPresetConnector. From then on a key press or click must change one value in the preset, and
 * preset changes must refresh the rows. init() prepares an unbound editor and a preset with four
 * outputs, and the tests bind them when they need to. hardwareValues() gives the preset's state as
 * one list to compare before and after. Further tests swap or destroy presets and editors in both
 * orders and count the connectors left over.
 */
#include "devicepreset.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "orvchanneleditor.h"
#include "uipresetconnector.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace EditorFixtures;

// Box index and output-map differ by one throughout: index 0 is "Off" for map -1, and index 1 is
// "Out 1" for map 0. An index of -1 means no choice and is not the same as "Off". It appears when
// the map names an output that the preset does not have.
class TestOrvChannelEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void itemsFollowTheOutputCount();
    void pickWritesThatHardwareOutputOnly_data();
    void pickWritesThatHardwareOutputOnly();
    void phaseToggleWritesThatHardwareOutputOnly_data();
    void phaseToggleWritesThatHardwareOutputOnly();
    void addingOrRemovingOutputsKeepsSelections();
    void mapOfAMissingOutputShowsNoChoice();
    void wholePresetLoadRefreshes();
    void rowsWithoutHardwareOutputStayUnwritten();
    void secondPresetUnbindsTheFirst();
    void deletedPresetKeepsTheDisplayAndWritesNothing();
    void deletedEditorLeavesNoConnector();
    void otherPresetTypesThrowNothing_data();
    void otherPresetTypesThrowNothing();
    void screenshot();

private:
    // Every hardware output's (output-map, phase-inversion), in order.
    static QVariantList hardwareValues(const DevicePreset *preset);
    static QStringList items(const QComboBox *box);
    static int connectorCount(const DevicePreset *preset);
    // Call this before sending keys or clicks, since a widget gets the keyboard focus only in an
    // active window.
    void showEditor();

    std::unique_ptr<DevicePreset> m_preset;
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host, so a test that resets the host early has to clear this pointer too.
    OrvChannelEditor *m_editor = nullptr;
};

void TestOrvChannelEditor::init()
{
    // Four outputs on hardware outputs 0-3; 4 and 5 off.
    m_preset = maximalAmplifierPreset();
    // The maximal preset has six outputs mapped one to one, with the phase inverted on hardware
    // outputs 1, 3 and 5. Lowering the output count does not touch the maps, so 4 and 5 are
    // switched off separately.
    m_preset->setOutputCount(4);
    for (int i : {4, 5})
        m_preset->setValue(hardwareOutputAddress(i) + TreeItemAddress{"output-map"}, -1);
    m_editor = new OrvChannelEditor;
    m_host.reset(EditorTest::makeHostForm(m_editor, 210));
}

void TestOrvChannelEditor::cleanup()
{
    // The editor goes before the preset here. The reverse order has its own test,
    // deletedPresetKeepsTheDisplayAndWritesNothing().
    m_host.reset();
    m_editor = nullptr;
    m_preset.reset();
}

QVariantList TestOrvChannelEditor::hardwareValues(const DevicePreset *preset)
{
    // Index -1 in the address covers all hardware outputs, and the result lists the maps first and
    // the phases after them. With six hardware outputs, entry i is the map and entry 6 + i the
    // phase of hardware output i. The tests that use the offset 6 rely on that number.
    return preset->values({TreeItemAddress{"device", "hardwareoutput", -1, "output-map"},
                           TreeItemAddress{"device", "hardwareoutput", -1, "phase-inversion"}});
}

QStringList TestOrvChannelEditor::items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

int TestOrvChannelEditor::connectorCount(const DevicePreset *preset)
{
    // A connector is a direct child of its preset, so this count shows how many bindings the
    // preset still carries.
    return preset->findChildren<UiPresetConnector *>(QString(), Qt::FindDirectChildrenOnly).size();
}

void TestOrvChannelEditor::showEditor()
{
    QVERIFY(GuiTest::showActive(m_host.get()));
}

void TestOrvChannelEditor::form()
{
    // A separate editor without host or preset, so that its own size and the still empty boxes can
    // be compared.
    OrvChannelEditor editor;
    QCOMPARE(editor.objectName(), QStringLiteral("OrvChannelEditor"));
    QCOMPARE(editor.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(editor.size(), QSize(196, 192));
    QVERIFY(!editor.preset());
    auto *grid = qobject_cast<QGridLayout *>(editor.layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(grid->contentsMargins(), QMargins());
    // These names follow no single pattern, so they are listed and not built from the row number
    // as those of the boxes and buttons are.
    const QStringList labels{"label", "vT3Channel2Label", "vT3Channel3Label", "vT3Channel4Label",
                             "vT3Channel4Label_2", "vT3Channel4Label_3"};
    // Column 0 stays empty, 1 holds the combo box, 2 the label and 3 the phase button. Rows count
    // from 0, while the numbers in names and texts count from 1.
    for (int r = 0; r < OrvChannelEditor::HardwareOutputCount; ++r) {
        auto *box = qobject_cast<QComboBox *>(grid->itemAtPosition(r, 1)->widget());
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("chBox_%1").arg(r + 1));
        QCOMPARE(box, editor.channelBox(r));
        QCOMPARE(box->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(box->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(box->count(), 0);

        auto *label = qobject_cast<QLabel *>(grid->itemAtPosition(r, 2)->widget());
        QVERIFY(label);
        QCOMPARE(label->objectName(), labels.at(r));
        QCOMPARE(label->text(), QStringLiteral("→ Output Ch. %1").arg(r + 1));

        auto *phase = qobject_cast<QPushButton *>(grid->itemAtPosition(r, 3)->widget());
        QVERIFY(phase);
        QCOMPARE(phase->objectName(), QStringLiteral("phaseButton_%1").arg(r + 1));
        QCOMPARE(phase, editor.phaseButton(r));
        QVERIFY(phase->isCheckable());
        QVERIFY(phase->text().isEmpty());
        QCOMPARE(phase->toolTip(), QStringLiteral("Phase Invert"));
        QVERIFY(!phase->icon().isNull());
        QVERIFY(!grid->itemAtPosition(r, 0));
    }
}

void TestOrvChannelEditor::itemsFollowTheOutputCount()
{
    m_editor->setPreset(m_preset.get());
    QCOMPARE(m_editor->preset(), m_preset.get());
    const QStringList expected{"Off", "Out 1", "Out 2", "Out 3", "Out 4"};
    const QVariantList values = hardwareValues(m_preset.get());
    for (int i = 0; i < OrvChannelEditor::HardwareOutputCount; ++i) {
        QComboBox *box = m_editor->channelBox(i);
        QCOMPARE(items(box), expected);
        // The items carry no data, so the index alone tells which output is meant. Inserting or
        // reordering items would change the stored maps.
        for (int k = 0; k < box->count(); ++k)
            QVERIFY(!box->itemData(k).isValid());
        // Index = output-map + 1: "Off" for -1.
        QCOMPARE(box->currentIndex(), values.at(i).toInt() + 1);
        QCOMPARE(m_editor->phaseButton(i)->isChecked(), values.at(6 + i).toBool());
    }
    // An output-map of 2 selects the third output.
    QCOMPARE(m_editor->channelBox(2)->currentText(), QStringLiteral("Out 3"));
    QCOMPARE(m_editor->channelBox(2)->currentIndex(), 3);
    // Showing the preset wrote nothing.
    QCOMPARE(hardwareValues(m_preset.get()), values);
}

void TestOrvChannelEditor::pickWritesThatHardwareOutputOnly_data()
{
    QTest::addColumn<int>("hardwareOutput");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("map");

    // Hardware outputs 0 to 3 start at index 1 to 4. Down takes hardware output 0 from index 1 to
    // 2 and stores map 1. Hardware output 1 has map 1 as well and keeps it: two hardware outputs
    // may share an output.
    QTest::newRow("next output") << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("previous output") << 2 << int(Qt::Key_Up) << 1;
    // Home goes to index 0 and stores -1. In the next row End goes to index 4, the last of the
    // four outputs, and stores 3.
    QTest::newRow("off") << 3 << int(Qt::Key_Home) << -1;
    QTest::newRow("last output") << 1 << int(Qt::Key_End) << 3;
}

void TestOrvChannelEditor::pickWritesThatHardwareOutputOnly()
{
    QFETCH(int, hardwareOutput);
    QFETCH(int, key);
    QFETCH(int, map);

    m_editor->setPreset(m_preset.get());
    showEditor();
    // The whole list is compared with one entry replaced, so a stray write to another map or to a
    // phase fails the test too.
    QVariantList expected = hardwareValues(m_preset.get());
    expected[hardwareOutput] = map;

    QComboBox *box = m_editor->channelBox(hardwareOutput);
    box->setFocus();
    // The window system may grant the focus late, so the test waits for it before sending the key.
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key(key));

    QCOMPARE(hardwareValues(m_preset.get()), expected);
    QCOMPARE(box->currentIndex(), map + 1);
}

void TestOrvChannelEditor::phaseToggleWritesThatHardwareOutputOnly_data()
{
    QTest::addColumn<int>("hardwareOutput");
    // Rows 4 and 5 are included on purpose of coverage: their boxes stand at "Off", yet their
    // phase buttons must still write.
    for (int i = 0; i < 6; ++i)
        QTest::newRow(qPrintable(QStringLiteral("hardware output %1").arg(i))) << i;
}

void TestOrvChannelEditor::phaseToggleWritesThatHardwareOutputOnly()
{
    QFETCH(int, hardwareOutput);

    m_editor->setPreset(m_preset.get());
    showEditor();
    QVariantList expected = hardwareValues(m_preset.get());
    expected[6 + hardwareOutput] = !expected.at(6 + hardwareOutput).toBool();

    QTest::mouseClick(m_editor->phaseButton(hardwareOutput), Qt::LeftButton);
    QCOMPARE(hardwareValues(m_preset.get()), expected);
    // The second click has to restore the first state, which shows that the button writes false as
    // well as true.
    QTest::mouseClick(m_editor->phaseButton(hardwareOutput), Qt::LeftButton);
    expected[6 + hardwareOutput] = !expected.at(6 + hardwareOutput).toBool();
    QCOMPARE(hardwareValues(m_preset.get()), expected);
}

void TestOrvChannelEditor::addingOrRemovingOutputsKeepsSelections()
{
    m_editor->setPreset(m_preset.get());
    // These are box indexes, not maps: hardware outputs 0 to 3 use outputs 0 to 3, and the last
    // two are "Off".
    const QVector<int> before{1, 2, 3, 4, 0, 0};
    const QVariantList values = hardwareValues(m_preset.get());

    // Each list grows from five to six items. Refilling a combo box can move its current index, so
    // the old choice has to be in place afterwards, and no index passed through on the way may end
    // up in the preset.
    m_preset->setOutputCount(5);
    for (int i = 0; i < OrvChannelEditor::HardwareOutputCount; ++i) {
        QCOMPARE(items(m_editor->channelBox(i)),
                 (QStringList{"Off", "Out 1", "Out 2", "Out 3", "Out 4", "Out 5"}));
        QCOMPARE(m_editor->channelBox(i)->currentIndex(), before.at(i));
    }
    QCOMPARE(hardwareValues(m_preset.get()), values);

    m_preset->setOutputCount(3);
    for (int i = 0; i < OrvChannelEditor::HardwareOutputCount; ++i) {
        QCOMPARE(m_editor->channelBox(i)->count(), 4);
        const int map = m_preset->value(hardwareOutputAddress(i) + TreeItemAddress{"output-map"}).toInt();
        // With three outputs the highest map with an item is 2. Map 3 would need index 4 in a list
        // of four items, so its box shows -1. A row that is off gives -1 + 1 = 0 and stays at
        // "Off".
        QCOMPARE(m_editor->channelBox(i)->currentIndex(), map < 3 ? map + 1 : -1);
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_editor->channelBox(i)->currentIndex(), before.at(i));
}

// The rules leave a hardware output's map to an output that went away: the
// box shows no choice (and writes none) until the output is back.
void TestOrvChannelEditor::mapOfAMissingOutputShowsNoChoice()
{
    m_editor->setPreset(m_preset.get());
    // The lists shrink to "Off", "Out 1" and "Out 2". Map 2 would need index 3, which is gone.
    // Falling back to "Off" would show a map of -1 that the preset does not hold.
    m_preset->setOutputCount(2);
    const QVariantList values = hardwareValues(m_preset.get());
    QCOMPARE(values.mid(0, 4), (QVariantList{0, 1, 2, 3}));
    QCOMPARE(m_editor->channelBox(1)->currentIndex(), 2);
    QCOMPARE(m_editor->channelBox(2)->currentIndex(), -1);
    QCOMPARE(m_editor->channelBox(3)->currentIndex(), -1);
    QCOMPARE(hardwareValues(m_preset.get()), values);

    // The preset kept map 2 all along, so "Out 3" comes back by itself as soon as its output
    // exists. Map 3 still has none.
    m_preset->setOutputCount(3);
    QCOMPARE(m_editor->channelBox(2)->currentText(), QStringLiteral("Out 3"));
    QCOMPARE(m_editor->channelBox(3)->currentIndex(), -1);
}

void TestOrvChannelEditor::wholePresetLoadRefreshes()
{
    m_editor->setPreset(m_preset.get());
    const auto six = maximalAmplifierPreset();
    // The content is replaced while the editor stays bound to the same preset object. Going from
    // four outputs to six gives seven items per box, and the last two rows leave "Off" for maps 4
    // and 5.
    m_preset->copyFrom(*six);
    for (int i = 0; i < OrvChannelEditor::HardwareOutputCount; ++i) {
        QCOMPARE(m_editor->channelBox(i)->count(), 7);
        QCOMPARE(m_editor->channelBox(i)->currentIndex(), i + 1);
        QCOMPARE(m_editor->phaseButton(i)->isChecked(), i % 2 == 1);
    }
}

// Rows 5 and 6 stay on the form but neither load nor write.
void TestOrvChannelEditor::rowsWithoutHardwareOutputStayUnwritten()
{
    // Done before binding, so rows 4 and 5 have no preset item from the start.
    m_preset->setChildCount(deviceAddress(), QStringLiteral("hardwareoutput"), 4);
    m_editor->setPreset(m_preset.get());
    showEditor();
    const QVariantList values = hardwareValues(m_preset.get());
    for (int i : {4, 5}) {
        QVERIFY(m_editor->channelBox(i)->isVisible());
        QVERIFY(m_editor->phaseButton(i)->isVisible());
        // The list length follows the outputs, not the hardware outputs, so these rows also get
        // "Off" plus four. With no map to load they stand at index 0.
        QCOMPARE(m_editor->channelBox(i)->count(), 5);
        QCOMPARE(m_editor->channelBox(i)->currentIndex(), 0);
    }

    // An expected message that does not come fails the test. Each pattern names the address of its
    // row, so the key press must aim at index 4 and the click further down at index 5.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No preset item at .*hardwareoutput\\[4\\].*")));
    QComboBox *box = m_editor->channelBox(4);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Down);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No preset item at .*hardwareoutput\\[5\\].*")));
    QTest::mouseClick(m_editor->phaseButton(5), Qt::LeftButton);

    // A refused write must not create the missing hardware outputs either.
    QCOMPARE(m_preset->childCount(deviceAddress(), QStringLiteral("hardwareoutput")), 4);
    QCOMPARE(hardwareValues(m_preset.get()), values);
}

void TestOrvChannelEditor::secondPresetUnbindsTheFirst()
{
    // This preset is local and ends before cleanup() deletes the editor, so the editor has to cope
    // with losing it.
    const auto second = maximalAmplifierPreset();
    m_editor->setPreset(m_preset.get());
    QCOMPARE(connectorCount(m_preset.get()), 1);
    m_editor->setPreset(second.get());
    // The old connector must be gone when setPreset() returns. One that merely waited for deferred
    // deletion would still be counted.
    QCOMPARE(connectorCount(m_preset.get()), 0);
    QCOMPARE(connectorCount(second.get()), 1);
    QCOMPARE(m_editor->channelBox(0)->count(), 7);
    showEditor();

    // The first preset's changes no longer reach the editor ...
    m_preset->setValue(hardwareOutputAddress(0) + TreeItemAddress{"output-map"}, 3);
    m_preset->setValue(hardwareOutputAddress(1) + TreeItemAddress{"phase-inversion"}, true);
    m_preset->setOutputCount(2);
    // The first preset is now down to two outputs. If it still reached the editor, the boxes would
    // hold three items and not the seven of the second preset.
    QCOMPARE(m_editor->channelBox(0)->count(), 7);
    QCOMPARE(m_editor->channelBox(0)->currentIndex(), 1);
    QVERIFY(m_editor->phaseButton(1)->isChecked());
    QCOMPARE(m_editor->phaseButton(1)->isChecked(),
             second->value(hardwareOutputAddress(1) + TreeItemAddress{"phase-inversion"}).toBool());

    // ... and the editor's changes reach the second preset only.
    const QVariantList first = hardwareValues(m_preset.get());
    // Hardware output 2 starts without phase inversion in the second preset, so a single click
    // must give true there.
    QTest::mouseClick(m_editor->phaseButton(2), Qt::LeftButton);
    QVERIFY(second->value(hardwareOutputAddress(2) + TreeItemAddress{"phase-inversion"}).toBool());
    QCOMPARE(hardwareValues(m_preset.get()), first);

    // The same preset again: one connector, not two.
    m_editor->setPreset(second.get());
    QCOMPARE(connectorCount(second.get()), 1);
}

// The connector dies with its preset: the editor keeps what it shows,
// writes nothing and takes a new preset later.
void TestOrvChannelEditor::deletedPresetKeepsTheDisplayAndWritesNothing()
{
    m_editor->setPreset(m_preset.get());
    showEditor();
    // The preset is deleted under a bound and visible editor. preset() must then return null and
    // not the address of the deleted object.
    m_preset.reset();
    QVERIFY(!m_editor->preset());
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_editor->channelBox(i)->count(), 5);
        QCOMPARE(m_editor->channelBox(i)->currentIndex(), i + 1);
    }

    QComboBox *box = m_editor->channelBox(0);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // The controls still react with no preset behind them: row 0 moves from index 1 to 2, and its
    // phase button can be switched on.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentIndex(), 2);
    QTest::mouseClick(m_editor->phaseButton(0), Qt::LeftButton);
    QVERIFY(m_editor->phaseButton(0)->isChecked());

    const auto next = maximalAmplifierPreset();
    // Binding again replaces what was picked in between: row 0 goes back from index 2 to 1, and
    // its button from on to off.
    m_editor->setPreset(next.get());
    QCOMPARE(m_editor->channelBox(0)->currentIndex(), 1);
    QVERIFY(!m_editor->phaseButton(0)->isChecked());
    QCOMPARE(connectorCount(next.get()), 1);
}

void TestOrvChannelEditor::deletedEditorLeavesNoConnector()
{
    m_editor->setPreset(m_preset.get());
    // Here the editor goes first. The connector is a child of the preset, so deleting the widgets
    // does not free it through Qt's parent ownership. It has to be removed along with the editor.
    m_host.reset();
    m_editor = nullptr;
    QCOMPARE(connectorCount(m_preset.get()), 0);
    // And the preset goes on without it.
    QVERIFY(m_preset->setValue(hardwareOutputAddress(0) + TreeItemAddress{"output-map"}, 2));
    // A new output count makes a bound editor refill its boxes, and by now those boxes no longer
    // exist.
    m_preset->setOutputCount(5);
}

void TestOrvChannelEditor::otherPresetTypesThrowNothing_data()
{
    QTest::addColumn<int>("type");
    for (int type : otherPresetTypes())
        QTest::newRow(qPrintable(QString::number(type))) << type;
}

void TestOrvChannelEditor::otherPresetTypesThrowNothing()
{
    QFETCH(int, type);
    const auto preset = defaultPreset(type);
    const bool hasHardwareOutput = preset->hasItem(hardwareOutputAddress(0));
    m_editor->setPreset(preset.get());
    showEditor();
    // One item for "Off" and one for each output this preset type has.
    QCOMPARE(m_editor->channelBox(0)->count(), 1 + preset->outputCount());

    if (!hasHardwareOutput)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No preset item at .*")));
    QComboBox *box = m_editor->channelBox(0);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // End selects the last item, whose index equals the output count, so the stored map is one
    // less.
    QTest::keyClick(box, Qt::Key_End);
    if (hasHardwareOutput)
        QCOMPARE(preset->value(hardwareOutputAddress(0) + TreeItemAddress{"output-map"}).toInt(),
                 preset->outputCount() - 1);
    // Null unbinds the editor while the local preset still exists, and no connector may stay
    // behind on it.
    m_editor->setPreset(nullptr);
    QCOMPARE(connectorCount(preset.get()), 0);
}

void TestOrvChannelEditor::screenshot()
{
    m_editor->setPreset(m_preset.get());
    m_host->adjustSize();
    showEditor();
    QVERIFY(m_editor->width() <= m_host->width());
    // Controls narrower than their minimum, or labels narrower than their text, would look cut off
    // in the picture. The message names the widget or the label text concerned.
    for (QWidget *widget : m_editor->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(widget->objectName()));
        if (auto *label = qobject_cast<QLabel *>(widget))
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), qPrintable(label->text()));
    }
    QVERIFY(!GuiTest::saveScreenshot(m_host.get(), QStringLiteral("orvchanneleditor")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestOrvChannelEditor)
#include "tst_orvchanneleditor.moc"
