// The flash image of a project and its way into a DSP module's flash: the
// operations of PresetManager that run srec_cat and flashrom.

#include "presetmanager.h"

#include "binarypresetexporter.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "presetlistsqlmodel.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int wmbrDeviceType = 64;
constexpr int wmbrFlashSizeMbit = 2;
constexpr qint64 bytesPerMbit = 131072;
constexpr int firstPresetOffset = 65536;
constexpr int presetSlotSize = 16384;
constexpr int fillStart = 0x30000;

const QString orvLoader = QStringLiteral("orv_v1.0.ldr");
const QString wmbrLoader = QStringLiteral("wmbr_v1.0.ldr");
const QString flashLayout = QStringLiteral("orv-layout.txt");
const QString flashProgrammer = QStringLiteral("ft2232_spi:type=2232H,divisor=8");
const QString flashImageName = QStringLiteral("project.flash");

QString presetImageName(int row)
{
    return QString::number(row) + QStringLiteral(".preset");
}

// The cause of a tool that never ran, as the flash log and the export box
// show it: the tool, where it was looked for and the system's reason.
QString notStarted(const QString &tool, const QString &path, const QString &reason)
{
    return PresetManager::tr("%1 could not be started from \"%2\": %3")
        .arg(tool, QDir::toNativeSeparators(path), reason);
}

// Why srec_cat built no image, as the flash log and the export box show
// it; timedOut: it was killed after timeoutMs.
QString srecCatFailure(const QProcess &srecCat, const QString &program, bool timedOut, int timeoutMs,
                       const QByteArray &errorOutput)
{
    if (!timedOut && srecCat.error() == QProcess::FailedToStart)
        return notStarted(QStringLiteral("srec_cat"), program, srecCat.errorString());
    const QString shownPath = QDir::toNativeSeparators(program);
    QString failure;
    if (timedOut) {
        failure = PresetManager::tr("srec_cat from \"%1\" did not finish within %2 s and was stopped")
                      .arg(shownPath, QString::number(timeoutMs / 1000.0));
    } else if (srecCat.exitStatus() == QProcess::CrashExit) {
        failure = PresetManager::tr("srec_cat from \"%1\" crashed").arg(shownPath);
    } else {
        failure = PresetManager::tr("srec_cat from \"%1\" ended with exit code %2")
                      .arg(shownPath)
                      .arg(srecCat.exitCode());
    }
    // srec_cat writes its complaint to standard error, wrapped and indented
    // for a terminal of 80 columns; as one line it reads as one reason.
    const QString complaint = QString::fromLocal8Bit(errorOutput).simplified();
    if (!complaint.isEmpty())
        failure += QStringLiteral(": ") + complaint;
    return failure;
}

} // namespace

// The tools' file names as the platform writes programs.
static QString programFileName(const QString &base)
{
#ifdef Q_OS_WIN
    return base + QStringLiteral(".exe");
#else
    return base;
#endif
}

QString PresetManager::srecCatProgramName()
{
    return programFileName(QStringLiteral("srec_cat"));
}

QString PresetManager::flashromProgramName()
{
    return programFileName(QStringLiteral("flashrom"));
}

QString PresetManager::toolPath(const QString &program) const
{
    return QDir(m_toolDirectory).absoluteFilePath(program);
}

QProcessEnvironment PresetManager::toolEnvironment(const QString &extraSearchFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString path = environment.value(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("PATH"),
                       path.isEmpty() ? extraSearchFolder : path + QDir::listSeparator() + extraSearchFolder);
    return environment;
}

QStringList PresetManager::imageBuildArguments(const QString &imageFolder, const QString &outputPath) const
{
    const int type = deviceTypeId();
    QStringList arguments{type == wmbrDeviceType ? wmbrLoader : orvLoader, QStringLiteral("-intel")};
    const int rows = m_presetList->rowCount();
    int offset = firstPresetOffset;
    for (int row = 0; row < rows; ++row) {
        arguments << imageFolder + QLatin1Char('/') + presetImageName(row) << QStringLiteral("-binary")
                  << QStringLiteral("-bit-reverse") << QStringLiteral("-offset") << QString::number(offset);
        offset += presetSlotSize;
    }
    // srec_cat applies "-fill" to the last input only. Once an earlier
    // preset lies in the fill range too (from the tenth on), that fill
    // collides with it and srec_cat refuses the image; in parentheses the
    // inputs are one, and the fill keeps to the gaps.
    if (rows >= 2 && firstPresetOffset + (rows - 2) * presetSlotSize >= fillStart) {
        arguments.prepend(QStringLiteral("("));
        arguments.append(QStringLiteral(")"));
    }
    int megabits = m_flashSizeMbit;
    if (type == wmbrDeviceType) {
        qDebug() << "Assuming flash size" << wmbrFlashSizeMbit << "MBit for WMBR device";
        megabits = wmbrFlashSizeMbit;
    }
    const QString size = QStringLiteral("0x") + QString::number(qint64(megabits) * bytesPerMbit, 16);
    arguments << QStringLiteral("-fill") << QStringLiteral("0xff")
              << QStringLiteral("0x") + QString::number(fillStart, 16) << size
              << QStringLiteral("-o") << outputPath << QStringLiteral("-binary");
    return arguments;
}

void PresetManager::exportBinaryProject(const QString &path, Continuation ok, Continuation fail)
{
    runAfterWrite([this, path] { return buildFlashImage(path, &m_lastImageBuildFailure); }, std::move(ok),
                  std::move(fail));
}

bool PresetManager::buildFlashImage(const QString &path, QString *failure)
{
    failure->clear();
    BinaryPresetExporter exporter(m_registry);
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        qWarning() << "No temporary folder for the preset images:" << folder.errorString();
        *failure = tr("No temporary folder for the preset images could be made in \"%1\": %2")
                       .arg(QDir::toNativeSeparators(QDir::tempPath()), folder.errorString());
        return false;
    }
    for (int row = 0; row < m_presetList->rowCount(); ++row) {
        const DevicePreset *preset = m_presetList->presetAt(row);
        // Leaving the row out would move every later preset into the
        // slot of the one before it.
        if (!preset) {
            qWarning() << "The preset of row" << row << "could not be read; no flash image is built.";
            *failure = tr("The preset \"%1\" could not be read").arg(m_presetList->presetName(row));
            return false;
        }
        // The exporter logs the system's reason; it does not hand it on.
        const QString image = folder.filePath(presetImageName(row));
        if (!exporter.exportBinary(*preset, image)) {
            *failure = tr("The preset image \"%1\" could not be written").arg(QDir::toNativeSeparators(image));
            return false;
        }
    }

    const QStringList arguments = imageBuildArguments(folder.path(), QFileInfo(path).absoluteFilePath());
    const QString program = toolPath(srecCatProgramName());
    QProcess srecCat;
    srecCat.setProcessEnvironment(toolEnvironment(folder.path()));
    srecCat.setWorkingDirectory(m_toolDirectory);
    qDebug() << arguments;
    srecCat.start(program, arguments, QIODevice::ReadOnly);
    const bool finished = srecCat.waitForFinished(m_imageBuildTimeoutMs);
    const bool timedOut = !finished && srecCat.state() != QProcess::NotRunning;
    if (timedOut) {
        srecCat.kill();
        srecCat.waitForFinished(-1);
    }
    const QByteArray errorOutput = srecCat.readAllStandardError();
    qDebug() << "File export output:" << errorOutput;
    if (!finished)
        qWarning() << "srec_cat did not build the flash image:" << srecCat.errorString();
    if (finished && srecCat.exitStatus() == QProcess::NormalExit && srecCat.exitCode() == 0)
        return true;
    *failure = srecCatFailure(srecCat, program, timedOut, m_imageBuildTimeoutMs, errorOutput);
    return false;
}

void PresetManager::flashProject()
{
    const QString path = QDir(m_temporaryDirectory.path()).absoluteFilePath(flashImageName);
    // The image is built behind the pending write of the working preset,
    // which may wait long for FIR designs; a cancel meanwhile drops this
    // flashing (the write itself still happens).
    const quint64 flashing = ++m_lastFlashing;
    m_waitingFlashing = flashing;
    writeWorkingPresetChangesToDb([this, path, flashing] {
        if (m_waitingFlashing != flashing)
            return;
        m_waitingFlashing = 0;
        if (buildFlashImage(path, &m_lastImageBuildFailure)) {
            startFlashrom(path);
            return;
        }
        if (!m_lastImageBuildFailure.isEmpty())
            emitStatusLine(m_lastImageBuildFailure);
        emitStatusLine(tr("Generating binary failed. aborting"));
        emit flashProjectFinished(-1);
    });
    // Still waiting: say so, or the log stays empty for as long as the
    // designs take.
    if (m_waitingFlashing == flashing)
        emitStatusLine(tr("Waiting for the FIR designs to complete..."));
}

void PresetManager::emitStatusLine(const QString &line)
{
    // The tools' output brings its own line breaks; a status line that
    // came without one would run into what the tool writes next.
    emit logOutputAvailable(line + QLatin1Char('\n'));
}

void PresetManager::startFlashrom(const QString &imagePath)
{
    const QStringList arguments{QStringLiteral("-p"), flashProgrammer, QStringLiteral("-l"), flashLayout,
                                QStringLiteral("-f"),  QStringLiteral("-w"), imagePath};
    auto *process = new QProcess(this);
    m_flashProcess = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setReadChannel(QProcess::StandardOutput);
    process->setProcessEnvironment(toolEnvironment(m_temporaryDirectory.path()));
    process->setWorkingDirectory(m_toolDirectory);
    connect(process, &QProcess::readyRead, this, [this, process] {
        emit logOutputAvailable(QString::fromLatin1(process->readAll()));
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, process](int exitCode) {
                // What the tool wrote last belongs before its end.
                const QByteArray rest = process->readAll();
                if (!rest.isEmpty())
                    emit logOutputAvailable(QString::fromLatin1(rest));
                emit flashProjectFinished(exitCode);
            });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
            &QObject::deleteLater);

    qDebug() << arguments;
    const QString program = toolPath(flashromProgramName());
    process->start(program, arguments, QIODevice::ReadOnly);
    if (process->waitForStarted(m_flashStartTimeoutMs)) {
        emitStatusLine(tr("Starting to flash device..."));
        return;
    }
    // Before the kill below, which would leave its own reason.
    const QString reason = process->errorString();
    // A start that comes after the time-out must not end the flashing a
    // second time.
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
    emitStatusLine(notStarted(QStringLiteral("flashrom"), program, reason));
    emitStatusLine(tr("Failed to start flashrom."));
    emit flashProjectFinished(-1);
}

void PresetManager::cancelFlashing()
{
    if (m_flashProcess && m_flashProcess->state() != QProcess::NotRunning) {
        m_flashProcess->kill();
        return;
    }
    // Nothing was started yet: the flashing ends here, as one whose tool
    // never started.
    if (m_waitingFlashing != 0) {
        m_waitingFlashing = 0;
        emitStatusLine(tr("Flashing cancelled."));
        emit flashProjectFinished(-1);
    }
}

bool PresetManager::exportWorkingPresetToBinary(const QString &path)
{
    storeDesignedFirs();
    BinaryPresetExporter exporter(m_registry);
    return exporter.exportBinary(*m_workingPreset, path)
           && exporter.exportCArray(*m_workingPreset, path + QStringLiteral(".c"), true);
}

void PresetManager::exportWorkingPresetToXml(const QString &path)
{
    storeDesignedFirs();
    m_workingPreset->save(path);
}
