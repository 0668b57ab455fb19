#pragma once

// The tool folder of the flashing tests, laid out as beside the program: the
// real srec_cat (linked), loaders that srec_cat itself wrote as Intel HEX, a
// layout file and the flashrom stub of tests/orvdeveloper/data. The stub
// records how it was started in the folder and reads its exit code and
// whether to wait for a kill from the environment, which the folder resets
// when it goes.

#include "presetmanager.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

class FlashToolFolder
{
public:
    static QString srecCat() { return QStringLiteral("/usr/bin/srec_cat"); }

    FlashToolFolder()
    {
        QFile::link(srecCat(), path(PresetManager::srecCatProgramName()));
        const QString flashrom = path(PresetManager::flashromProgramName());
        QFile::copy(QStringLiteral(SORVANE_SOURCE_DIR "/tests/orvdeveloper/data/flashrom-stub.sh"), flashrom);
        QFile(flashrom).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const char *loader : {"orv_v1.0.ldr", "wmbr_v1.0.ldr"}) {
            QProcess::execute(srecCat(), {QStringLiteral("-generate"), QStringLiteral("0"), QStringLiteral("0x180"),
                                          QStringLiteral("-repeat-string"), QLatin1String(loader),
                                          QStringLiteral("-o"), path(QLatin1String(loader)), QStringLiteral("-intel")});
        }
        QFile layout(path(QStringLiteral("orv-layout.txt")));
        if (layout.open(QIODevice::WriteOnly))
            layout.write("00000000:0000ffff loader\n00010000:001fffff presets\n");
        qputenv("FLASHROM_STUB_RECORD", QFile::encodeName(path(QStringLiteral("flashrom-record.txt"))));
    }
    ~FlashToolFolder()
    {
        qunsetenv("FLASHROM_STUB_RECORD");
        qunsetenv("FLASHROM_STUB_EXIT");
        qunsetenv("FLASHROM_STUB_WAIT");
    }
    FlashToolFolder(const FlashToolFolder &) = delete;
    FlashToolFolder &operator=(const FlashToolFolder &) = delete;

    // False where a tool or a loader is missing: srec_cat not installed, or
    // it failed to write the loaders.
    bool isValid() const
    {
        return m_folder.isValid() && QFileInfo(path(QStringLiteral("orv_v1.0.ldr"))).size() > 0
               && QFileInfo(path(PresetManager::srecCatProgramName())).isExecutable();
    }
    QString path(const QString &name) const { return m_folder.filePath(name); }
    // Puts a script in place of the tool (a program file name), or none
    // when the script is empty; not executable where asked. False when it
    // could not be written.
    bool replaceTool(const QString &program, const QByteArray &script, bool executable = true) const
    {
        QFile file(path(program));
        file.remove();
        if (script.isEmpty())
            return !file.exists();
        const QFileDevice::Permissions readWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        return file.open(QIODevice::WriteOnly) && file.write(script) == script.size()
               && file.setPermissions(executable ? readWrite | QFileDevice::ExeOwner : readWrite);
    }
    QString folder() const { return m_folder.path(); }
    // How flashrom was started: arguments, then "cwd=..." and "PATH=...";
    // empty when it never ran.
    QStringList flashromRecord() const
    {
        QFile file(path(QStringLiteral("flashrom-record.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_folder;
};
