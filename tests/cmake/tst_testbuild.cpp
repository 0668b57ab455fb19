#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// A contributor or packager builds with whichever generator CMake picks,
// make by default; CI uses Ninja. A test folder of the project's shape
// (tests/probe, one tst_*.cpp whose moc output it includes) must configure,
// build, pass and build again after an edit with both, and the clang check
// of scripts/test.sh (cmake/clangcheck.py) must pass on it and fail once it
// holds what GCC accepts and clang does not.
class TestTestBuild : public QObject
{
    Q_OBJECT

private:
    // Runs a command in the folder; on failure its output becomes the
    // message.
    static QString run(const QString &program, const QStringList &arguments, const QString &folder)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
            return program + QStringLiteral(" did not finish");
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed:\n")
                   + QString::fromLocal8Bit(process.readAll());
        return QString();
    }

private slots:
    void testFolderBuilds_data()
    {
        QTest::addColumn<QString>("generator");
        QTest::addColumn<QString>("tool");
        QTest::newRow("make, CMake's default") << QStringLiteral("Unix Makefiles") << QStringLiteral("make");
        QTest::newRow("Ninja") << QStringLiteral("Ninja") << QStringLiteral("ninja");
    }

    void testFolderBuilds()
    {
        QFETCH(QString, generator);
        QFETCH(QString, tool);
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP("the build tool is not installed");
        QTemporaryDir work;
        QVERIFY(work.isValid());
        // A copy, so that the test's source can be edited.
        const QString source = work.filePath(QStringLiteral("source"));
        const QString fixture = QStringLiteral(SORVANE_TEST_DATA_DIR "/testmoc");
        for (const QString &file : {QStringLiteral("CMakeLists.txt"), QStringLiteral("tests/probe/CMakeLists.txt"),
                                    QStringLiteral("tests/probe/tst_probe.cpp")}) {
            QVERIFY(QDir().mkpath(QFileInfo(source + QLatin1Char('/') + file).absolutePath()));
            QVERIFY(QFile::copy(fixture + QLatin1Char('/') + file, source + QLatin1Char('/') + file));
        }
        const QString cmake = QStringLiteral(SORVANE_CMAKE_COMMAND);
        const QString build = work.filePath(QStringLiteral("build"));
        const QStringList buildArguments = {QStringLiteral("--build"), build};

        QString failure = run(cmake,
                              {QStringLiteral("-S"), source, QStringLiteral("-B"), build, QStringLiteral("-G"), generator,
                               QStringLiteral("-DSORVANE_SOURCE_DIR=" SORVANE_SOURCE_DIR)},
                              work.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = run(cmake, buildArguments, work.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = run(QStringLiteral(SORVANE_CTEST_COMMAND), {QStringLiteral("--output-on-failure")}, build);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const bool clang = !QStandardPaths::findExecutable(QStringLiteral("clang++")).isEmpty();
        const QStringList clangCheck = {QStringLiteral(SORVANE_SOURCE_DIR "/cmake/clangcheck.py"), build,
                                        QStringLiteral("--jobs"), QStringLiteral("2")};
        if (clang) {
            failure = run(QStringLiteral(SORVANE_PYTHON3), clangCheck, work.path());
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }

        // After an edit moc runs again: it must not take its output of the
        // first build for an input of its own, or the next build finds a
        // dependency cycle.
        QFile test(source + QStringLiteral("/tests/probe/tst_probe.cpp"));
        QVERIFY(test.open(QIODevice::Append));
        QVERIFY(test.write("\n// edited\n") > 0);
        test.close();
        const QFileInfo moc(build + QStringLiteral("/tests/probe/probe_tst_probe_moc/tst_probe.moc"));
        const QDateTime firstMoc = moc.lastModified();
        for (int round = 0; round < 2; ++round) {
            failure = run(cmake, buildArguments, work.path());
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QFileInfo again(moc.filePath());
        QVERIFY(again.lastModified() > firstMoc);
        failure = run(QStringLiteral(SORVANE_CTEST_COMMAND), {QStringLiteral("--output-on-failure")}, build);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        if (!clang)
            QSKIP("clang++ is not installed: the clang check is not tried");
        // GCC reads the locale as a variable, clang as the declaration of a
        // function with an array parameter (the "most vexing parse"), whose
        // name() does not exist.
        QVERIFY(test.open(QIODevice::Append));
        QVERIFY(test.write("\n#include <QLocale>\n"
                           "namespace { const char *const names[] = {\"de_DE\"}; int first() { return 0; } }\n"
                           "QString probeLocale() { const QLocale locale(QLatin1String(names[first()])); "
                           "return locale.name(); }\n")
                > 0);
        test.close();
        failure = run(cmake, buildArguments, work.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = run(QStringLiteral(SORVANE_PYTHON3), clangCheck, work.path());
        QVERIFY2(failure.contains(QStringLiteral("tst_probe.cpp does not compile with clang")), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestTestBuild)
#include "tst_testbuild.moc"
