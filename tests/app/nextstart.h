#pragma once

// The next start of the program after a run that a test of tests/app ended
// (ProgramRun in sorvanerun.h). In the program: the scripts that look at
// what its designer shows of the working project. In the test: copies of
// the folders the run left, the lines the program said, and the check that
// the next start shows the working project under the name of the file it
// belongs to (none when that is not known) and unsaved when it may hold
// changes that file lacks: "Save" writes into the file the title names and
// no other, and "New Project" asks whenever work would be lost.

#include "dbmanager.h"
#include "designersteps.h"
#include "orvdeveloperwindow.h"
#include "orvmanagerwindow.h"
#include "presetlistsqlmodel.h"
#include "projectmanagementui.h"
#include "scriptedprompter.h"
#include "sorvanerun.h"

#include <QAction>
#include <QCryptographicHash>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>

namespace NextStart {

// How the program's test lines begin (DesignerSteps::say).
const QString said = QStringLiteral("Sorvane test: ");
// Says the designer's title and the presets it shows, then presses "Save"
// when it is offered.
const QString lookAndSave = QStringLiteral("look and save");
// Says the designer's title, then says whether "New Project" asks first
// (answered Cancel).
const QString lookAndNew = QStringLiteral("look and new");

inline QStringList shownPresets(OrvDeveloperWindow *designer)
{
    const QAbstractItemModel *model = DesignerSteps::presetListView(designer)->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 1).data().toString();
    return names;
}

// In the program, with the designer open: runs a look script and closes
// the windows; false for any other script.
inline bool look(OrvManagerWindow *window, ScriptedPrompter &prompts, const QString &script)
{
    using DesignerSteps::say;
    OrvDeveloperWindow *designer = window->designerWindow();
    if (script == lookAndSave) {
        say(QStringLiteral("title ") + designer->windowTitle());
        say(QStringLiteral("presets ") + shownPresets(designer).join(QLatin1Char('|')));
        QAction *save = designer->findChild<QAction *>(QStringLiteral("saveProjectAction"));
        if (save->isEnabled()) {
            save->trigger();
            say(QStringLiteral("saved %1").arg(designer->projectManagement()->isProjectDirty() ? "no" : "yes"));
        }
    } else if (script == lookAndNew) {
        say(QStringLiteral("title ") + designer->windowTitle());
        prompts.pressNext(QMessageBox::Cancel);
        DesignerSteps::menuAction(designer, QStringLiteral("New Project"))->trigger();
        const bool asked = !prompts.messages().isEmpty()
                           && prompts.messages().last().title == QLatin1String("Save current project?");
        say(asked ? QStringLiteral("asked") : QStringLiteral("not asked"));
    } else {
        return false;
    }
    designer->close();
    window->close();
    return true;
}

inline QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                          : QByteArray();
}

// The presets of a project file in list order; empty when it cannot be read.
inline QStringList presetsInFile(const QString &path)
{
    const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
    const std::unique_ptr<DbManager> project = DbManager::openReadOnly(registry.get(), path);
    QStringList names;
    if (project->fileState() != DbManager::Valid)
        return names;
    for (int row = 0; row < project->presetList()->rowCount(); ++row)
        names << project->presetList()->presetName(row);
    return names;
}

// The lines the program said after the prefix.
inline QStringList saidLines(SorvaneRun &run, const QString &prefix)
{
    QStringList lines;
    for (const QString &line : run.standardError().split(QLatin1Char('\n'))) {
        if (line.startsWith(said + prefix))
            lines << line.mid(said.size() + prefix.size());
    }
    return lines;
}

// The settings as a run leaves them that saved the working project into
// `file`: that file, clean, and the recent projects in order. Empty when
// stored, else what went wrong.
inline QString storeSavedState(const QString &file, const QStringList &recentFiles)
{
    QSettings settings;
    settings.setValue(QStringLiteral("projectFnam"), QFileInfo(file).canonicalFilePath());
    settings.setValue(QStringLiteral("isProjectDirty"), false);
    settings.beginWriteArray(QStringLiteral("recentProjects"));
    for (int i = 0; i < recentFiles.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("file"), QFileInfo(recentFiles.at(i)).canonicalFilePath());
    }
    settings.endArray();
    settings.sync();
    return settings.status() == QSettings::NoError ? QString() : QStringLiteral("the settings cannot be written");
}

// Copies of the folders, made back as they were (owners included).
class Snapshot
{
public:
    // The copies go into `store`, which must lie outside the folders.
    Snapshot(const QStringList &folders, const QString &store)
        : m_folders(folders)
        , m_store(store)
    {
        m_ok = QDir().mkpath(store);
        for (int i = 0; i < folders.size(); ++i)
            m_ok = m_ok && copy(folders.at(i), copyOf(i));
    }
    bool isValid() const { return m_ok; }
    bool restore() const
    {
        bool ok = true;
        for (int i = 0; i < m_folders.size(); ++i)
            ok = ok && QDir(m_folders.at(i)).removeRecursively() && copy(copyOf(i), m_folders.at(i));
        return ok;
    }

private:
    QString copyOf(int i) const { return m_store + QLatin1Char('/') + QString::number(i); }
    static bool copy(const QString &from, const QString &to)
    {
        return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
    }

    QStringList m_folders;
    QString m_store;
    bool m_ok = true;
};

// Starts the test's program as the program with a script.
using StartScript = std::function<std::unique_ptr<SorvaneRun>(const QString &script)>;

// What the next start must show: the designer's title ("%1 - ..." names
// the file "Save" writes into), and whether "New Project" asks.
struct Expected
{
    QString title;
    bool asked = false;
};

// The next start, twice from the same folders (copied into `store` and
// made back between the two): its designer shows the title expected and
// "Save" writes into the project file the title names, which then holds the
// presets shown, and into no other of `projects` (name to path); then "New
// Project" asks as expected. `alsoCheck` looks further at the first run.
// Fails the test function on a difference; the caller returns after it
// when QTest::currentTestFailed().
inline void check(const StartScript &start, const QStringList &folders, const QString &store,
                  const QMap<QString, QString> &projects, const Expected &expected,
                  const std::function<void(SorvaneRun &)> &alsoCheck = {})
{
    const Snapshot state(folders, store);
    QVERIFY(state.isValid());
    QMap<QString, QByteArray> digests;
    for (auto it = projects.cbegin(); it != projects.cend(); ++it)
        digests.insert(it.key(), fileDigest(it.value()));

    std::unique_ptr<SorvaneRun> run = start(lookAndSave);
    QCOMPARE(runToEnd(*run), 0);
    QCOMPARE(saidLines(*run, QStringLiteral("title ")), QStringList{expected.title});
    const QStringList shown = saidLines(*run, QStringLiteral("presets ")).value(0).split(QLatin1Char('|'));
    if (alsoCheck) {
        alsoCheck(*run);
        if (QTest::currentTestFailed())
            return;
    }
    const QString saved = expected.title.contains(QLatin1String(" - "))
                              ? expected.title.section(QStringLiteral(" - "), 0, 0).remove(QLatin1Char('*'))
                              : QString();
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        if (it.key() == saved) {
            QCOMPARE(saidLines(*run, QStringLiteral("saved ")), QStringList{QStringLiteral("yes")});
            QCOMPARE(presetsInFile(projects.value(it.key())), shown);
        } else {
            QVERIFY2(fileDigest(projects.value(it.key())) == it.value(),
                     qPrintable(QStringLiteral("%1.orvp was written").arg(it.key())));
        }
    }
    if (saved.isEmpty())
        QCOMPARE(saidLines(*run, QStringLiteral("saved ")), QStringList());
    run.reset();

    QVERIFY(state.restore());
    run = start(lookAndNew);
    QCOMPARE(runToEnd(*run), 0);
    QCOMPARE(saidLines(*run, QStringLiteral("title ")), QStringList{expected.title});
    QCOMPARE(saidLines(*run, QString()).filter(QRegularExpression(QStringLiteral("^(not )?asked$"))),
             QStringList{expected.asked ? QStringLiteral("asked") : QStringLiteral("not asked")});
}

} // namespace NextStart
