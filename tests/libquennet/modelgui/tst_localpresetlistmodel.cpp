/*
 * Checks a preset list model against an in-memory library: changes made to the library must come
 * out as matching model signals and rows, and the actions offered per row must lead back to the
 * right preset. For every test init() builds the library, the model on top of it and a tester on
 * top of the model; cleanup() takes them down in reverse, as each refers to the one before. A test
 * changes the library, edits through the model or triggers an action, then compares rows, signals
 * and the calls the model subclass has recorded.
 */
#include "abstractlocalpresetlistmodel.h"
#include "abstractpresetlibrary.h"
#include "debugoutput.h"
#include "guitest.h"
#include "testpresetdescription.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include <memory>

namespace {

// Presets in memory; every change is reported after it is made.
class FakeLibrary : public AbstractPresetLibrary
{
public:
    explicit FakeLibrary(const PresetDescription *description) : m_description(description) {}

    int presetCount() const override { return m_presets.size(); }
    QStringList presetNames() const override
    {
        QStringList names;
        for (const DevicePreset *preset : m_presets)
            names.append(preset->name());
        return names;
    }
    // QList::value() answers nullptr for a row outside the list instead of asserting.
    DevicePreset *preset(int row) const override { return m_presets.value(row); }
    int rowOf(const DevicePreset *preset) const override
    {
        // The list holds non-const pointers, so indexOf() needs the cast. Only addresses are
        // compared, nothing is dereferenced; a preset not in the list gives -1.
        return m_presets.indexOf(const_cast<DevicePreset *>(preset));
    }

    // The row may be 0 up to the current count, which appends.
    DevicePreset *add(const QString &name, int row)
    {
        auto *preset = new DevicePreset(m_description, this);
        preset->setName(name);
        m_presets.insert(row, preset);
        emit presetAdded(row);
        return preset;
    }
    void rename(int row, const QString &name)
    {
        m_presets.at(row)->setName(name);
        emit presetChanged(row);
    }
    void remove(int row)
    {
        // takeAt() shortens the list before the preset is deleted, so no listener can meet a
        // dangling pointer in it. The signal then carries the row the preset used to have.
        delete m_presets.takeAt(row);
        emit presetDeleted(row);
    }
    // Qt's numbering: the rows end up before the old row `destination`.
    void move(int first, int last, int destination)
    {
        const QList<DevicePreset *> moved = m_presets.mid(first, last - first + 1);
        QList<DevicePreset *> rest = m_presets;
        // Each removal moves the next row of the block up to `first`, so the index stays the same.
        for (int i = first; i <= last; ++i)
            rest.removeAt(first);
        // A destination past the block still counts the rows just taken out. With four rows,
        // move(0, 1, 4) gives 4 - 2 = 2, so the pair lands on rows 2 and 3; move(2, 2, 0) goes up
        // and uses 0 as it is.
        const int at = destination > last ? destination - moved.size() : destination;
        for (int i = 0; i < moved.size(); ++i)
            rest.insert(at + i, moved.at(i));
        m_presets = rest;
        emit presetsMoved(first, last, destination);
    }
    void replaceAll(const QStringList &names)
    {
        qDeleteAll(m_presets);
        m_presets.clear();
        for (const QString &name : names) {
            auto *preset = new DevicePreset(m_description, this);
            preset->setName(name);
            m_presets.append(preset);
        }
        // One signal for the whole exchange, sent once the list is filled again; between
        // qDeleteAll() and clear() it holds deleted presets.
        emit libraryResetted();
    }

private:
    const PresetDescription *m_description;
    QList<DevicePreset *> m_presets;
};

struct CarriedOut
{
    int type;
    DevicePreset *preset;
    int row;
};

// Per row: "Load" (type 1), a separator, "Delete" (type 2, not for the first
// row) and "Untyped" without a type.
class TestListModel : public AbstractLocalPresetListModel
{
public:
    // Virtual calls reach the overrides below only from this constructor's body on; during the
    // base constructor they would not.
    explicit TestListModel(AbstractPresetLibrary *library) : AbstractLocalPresetListModel(library) { reload(); }

    QList<CarriedOut> carriedOut;

protected:
    // The row after the last preset, so row 3 with three presets.
    int insertionRow() const override { return library()->presetCount(); }
    // The actions are made without a parent; actionsCarryTheirPreset() expects the model as their
    // parent afterwards.
    QList<QAction *> createActions(int) override
    {
        auto *load = new QAction(QStringLiteral("Load"));
        load->setProperty("type", 1);
        auto *separator = new QAction;
        separator->setSeparator(true);
        auto *remove = new QAction(QStringLiteral("Delete"));
        remove->setProperty("type", 2);
        return {load, separator, remove, new QAction(QStringLiteral("Untyped"))};
    }
    bool isActionEnabled(const QAction *action, int row) const override
    {
        // A missing type property converts to 0, so the separator and "Untyped" count as enabled
        // in every row.
        return action->property("type").toInt() != 2 || row > 0;
    }
    void carryOutAction(int type, DevicePreset *preset, int row) override
    {
        // Records the call and leaves the library alone, so the tests can tell a call that arrived
        // from one that was held back.
        carriedOut.append({type, preset, row});
    }
};


// Callers use the result unchecked, so the text must be one that createActions() sets.
QAction *actionNamed(const QList<QAction *> &actions, const QString &text)
{
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestLocalPresetListModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsFollowTheLibrary();
    void actionsCarryTheirPreset();
    void actionsAreCarriedOut();
    void oldActionsAreDeletedLater();
    void insertionRow();
    void startInsertionOpensTheEditor();

private:
    QStringList shownNames() const;

    // Declared first and so destroyed last, because the library and its presets are given its
    // address.
    TestPresetDescription m_description;
    std::unique_ptr<FakeLibrary> m_library;
    std::unique_ptr<TestListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestLocalPresetListModel::init()
{
    m_library = std::make_unique<FakeLibrary>(&m_description);
    // Filled before the model exists, which is why the model reports going from 0 to 3 rows below.
    m_library->replaceAll({"Alpha", "Beta", "Gamma"});
    {
        const DebugOutput debugOutput;
        // An announced message that does not come fails the test, so the text must match exactly.
        QTest::ignoreMessage(QtDebugMsg, "Rebuilding actions (0->3)");
        m_model = std::make_unique<TestListModel>(m_library.get());
    }
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestLocalPresetListModel::cleanup()
{
    m_tester.reset();
    m_model.reset();
    m_library.reset();
}

QStringList TestLocalPresetListModel::shownNames() const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(); ++row)
        names.append(m_model->data(m_model->index(row, 0)).toString());
    return names;
}

void TestLocalPresetListModel::rowsFollowTheLibrary()
{
    QCOMPARE(m_model->columnCount(), 2);
    QCOMPARE(m_model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(m_model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Type"));
    QCOMPARE(shownNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
    QCOMPARE(m_model->data(m_model->index(0, 1)).toString(), m_description.name());

    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    m_library->add(QStringLiteral("Delta"), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(shownNames(), (QStringList{"Alpha", "Delta", "Beta", "Gamma"}));

    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_library->rename(2, QStringLiteral("Bravo"));
    QCOMPARE(changed.count(), 1);
    // A new name redraws the row across both columns.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(2, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(2, 1));
    QCOMPARE(shownNames(), (QStringList{"Alpha", "Delta", "Bravo", "Gamma"}));

    QSignalSpy moved(m_model.get(), &QAbstractItemModel::rowsMoved);
    m_library->move(0, 1, 4);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(shownNames(), (QStringList{"Bravo", "Gamma", "Alpha", "Delta"}));

    m_library->remove(1);
    QCOMPARE(shownNames(), (QStringList{"Bravo", "Alpha", "Delta"}));

    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    m_library->replaceAll({"One"});
    QCOMPARE(reset.count(), 1);
    QCOMPARE(shownNames(), QStringList{"One"});
}

void TestLocalPresetListModel::actionsCarryTheirPreset()
{
    // Delta goes on top, then Beta moves from row 2 to row 0: Beta, Delta, Alpha, Gamma. Alpha has
    // left the first row and Beta has reached it, so "Delete" must have changed its state for
    // both.
    m_library->add(QStringLiteral("Delta"), 0);
    m_library->move(2, 2, 0);
    for (int row = 0; row < m_library->presetCount(); ++row) {
        const QList<QAction *> actions = m_model->actions(row);
        QCOMPARE(actions.size(), 4);
        QCOMPARE(m_model->data(m_model->index(row, 0), AbstractLocalPresetListModel::ActionsRole)
                     .value<QList<QAction *>>(),
                 actions);
        for (QAction *action : actions) {
            QCOMPARE(action->parent(), m_model.get());
            if (action->isSeparator())
                QVERIFY(!action->data().isValid());
            else
                QCOMPARE(action->data().value<DevicePreset *>(), m_library->preset(row));
        }
        // Deleting is not offered for the first row.
        QCOMPARE(actionNamed(actions, QStringLiteral("Delete"))->isEnabled(), row > 0);
        QVERIFY(actionNamed(actions, QStringLiteral("Load"))->isEnabled());
    }
    QCOMPARE(m_library->preset(0)->name(), QStringLiteral("Beta"));
}

void TestLocalPresetListModel::actionsAreCarriedOut()
{
    const DebugOutput debugOutput;
    QTest::ignoreMessage(QtDebugMsg, "Carrying out 2 on \"Beta\" ...");
    actionNamed(m_model->actions(1), QStringLiteral("Delete"))->trigger();
    QCOMPARE(m_model->carriedOut.size(), 1);
    QCOMPARE(m_model->carriedOut.at(0).type, 2);
    QCOMPARE(m_model->carriedOut.at(0).preset, m_library->preset(1));
    QCOMPARE(m_model->carriedOut.at(0).row, 1);

    QTest::ignoreMessage(QtWarningMsg, "Action has no type property, ignoring.");
    actionNamed(m_model->actions(1), QStringLiteral("Untyped"))->trigger();
    QCOMPARE(m_model->carriedOut.size(), 1);

    // A menu may still offer an action of a preset that left the library.
    QAction *stale = actionNamed(m_model->actions(2), QStringLiteral("Load"));
    // The action outlives its preset here because replaced actions are deleted through the event
    // loop, which does not run before trigger().
    m_library->remove(2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no longer holds, ignoring")));
    stale->trigger();
    QCOMPARE(m_model->carriedOut.size(), 1);
}

void TestLocalPresetListModel::oldActionsAreDeletedLater()
{
    // QPointer turns null once the action is deleted, which makes the moment of deletion visible.
    QPointer<QAction> old = m_model->actions(1).first();
    m_library->rename(1, QStringLiteral("Bravo"));
    QVERIFY(old);
    QVERIFY(m_model->actions(1).first() != old.data());
    // No event loop runs inside the test, so the pending deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(old.isNull());
}

void TestLocalPresetListModel::insertionRow()
{
    QSignalSpy entered(m_model.get(), &AbstractLocalPresetListModel::presetNameEntered);
    const QModelIndex index = m_model->showInsertionRow();
    // Asking again returns the same row and adds no second one.
    QCOMPARE(m_model->showInsertionRow(), index);
    QCOMPARE(m_model->rowCount(), 4);
    QCOMPARE(index.row(), 3);
    QCOMPARE(m_model->presetRow(3), -1);
    QVERIFY(m_model->flags(index).testFlag(Qt::ItemIsEditable));
    QVERIFY(!m_model->flags(m_model->index(0, 0)).testFlag(Qt::ItemIsEditable));
    QCOMPARE(m_model->data(index), QVariant());

    // Accepting the text trims it, announces it once and takes the insertion row away; the model
    // adds no preset itself, so the count falls from 4 back to 3.
    QVERIFY(m_model->setData(index, QStringLiteral("  New one ")));
    QCOMPARE(entered.count(), 1);
    QCOMPARE(entered.at(0).at(0).toString(), QStringLiteral("New one"));
    QCOMPARE(m_model->rowCount(), 3);
    QVERIFY(!m_model->setData(m_model->index(0, 0), QStringLiteral("Renamed")));

    // A library change removes a shown insertion row first.
    m_model->showInsertionRow();
    m_library->add(QStringLiteral("Delta"), 3);
    QVERIFY(!m_model->isInsertionRowShown());
    QCOMPARE(shownNames(), (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
}

void TestLocalPresetListModel::startInsertionOpensTheEditor()
{
    QTableView view;
    view.setModel(m_model.get());
    view.resize(360, 200);
    // The check of focusWidget() below needs an active window, since keyboard focus goes to one.
    QVERIFY(GuiTest::showActive(&view));
    startInsertion(&view, m_model.get());
    QCOMPARE(view.currentIndex(), m_model->index(3, 0));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // Item views place their editors in the viewport, so this ties the focused line edit to this
    // view.
    QCOMPARE(editor->parentWidget(), view.viewport());
    QVERIFY(!GuiTest::saveScreenshot(&view, QStringLiteral("localpresetlist-insertion")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestLocalPresetListModel)
#include "tst_localpresetlistmodel.moc"
