/*
 * Lets the user pick a measurement file, reads it by the kind its ending names and stores the
 * result in the measurement list. importMeasurementFromUserFile() handles the file prompt and the
 * remembered path, importFile() chooses the reader, and importBinary() or importText() produce a
 * curve for the model, while .spk files go to the model directly. A row number of zero or more
 * means success all the way up; a negative one means that nothing was imported, whether by failure
 * or by cancelling.
 */
#include "measurementimportui.h"

#include "cliocrpreader.h"
#include "cliomlsreader.h"
#include "measurementlistmodel.h"
#include "mlssareader.h"
#include "plaintextprompt.h"
#include "prompter.h"
#include "textfilecurveimportdialog.h"
#include "textfilecurveimporter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace MeasurementImportUI {

namespace {

// The settings entry holds the full path of the file last imported, not just its folder.
const QString settingsKey = QStringLiteral("measurementPath");

// Gives the free functions here a tr() with a translation context of their own, as there is no
// QObject class to supply one.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(MeasurementImportUI)
};

// Plain text: a file name may hold anything, markup included.
void showImportError(QWidget *parent, const QString &text)
{
    askPlainText(parent, QMessageBox::Critical, Texts::tr("Import Error"), text);
}

// Whether a store into the list failed as a write of the project while it
// lives. That failure is the working project's, not the file's: whoever
// keeps the project's writes tells it (the preset manager ends the run with
// "Project Not Written"), and no box here blames the file that was read.
class WriteWatch
{
public:
    // Has to be constructed before the store it observes, since a signal emitted earlier is
    // missed. The lambda captures this and the connection has no receiver object to end it, hence
    // the disconnect in the destructor and the deleted copying.
    explicit WriteWatch(MeasurementListModel *model)
        : m_connection(QObject::connect(model, &MeasurementListModel::writeFailed,
                                        [this](const QSqlError &) { m_failed = true; }))
    {
    }
    ~WriteWatch() { QObject::disconnect(m_connection); }
    WriteWatch(const WriteWatch &) = delete;
    WriteWatch &operator=(const WriteWatch &) = delete;

    bool failed() const { return m_failed; }

private:
    bool m_failed = false;
    QMetaObject::Connection m_connection;
};

// The file name without folder and without the ending (".frq" ...), which
// the caller has matched in any case.
QString nameWithoutSuffix(const QString &path, const QString &ending)
{
    // Escaping makes the dot literal and the anchor limits the match to the end of the name: with
    // ".frq", "Left.FRQ" becomes "Left" and "a.frq.frq" becomes "a.frq".
    const QRegularExpression suffix(QRegularExpression::escape(ending) + QLatin1Char('$'),
                                    QRegularExpression::CaseInsensitiveOption);
    return QFileInfo(path).fileName().remove(suffix);
}

SampledResult sampled(const std::vector<std::complex<float>> &values, const ZevAlgo::SamplingMetaData &sampling)
{
    return {QVector<std::complex<float>>(values.cbegin(), values.cend()), sampling};
}

// A binary measurement file read by Reader; the curve stored under the file
// name less its ending. Reader errors and a failed store show one box.
template<typename Reader, typename Error, typename Read>
int importBinary(MeasurementListModel *model, QWidget *parent, const QString &path, const QString &ending,
                 const char *failureLog, const QString &failureText, Read read)
{
    // Declared outside the try block so that the store below runs after the reader is gone and
    // outside the handler. Exceptions of types other than Error pass through to the caller.
    SampledResult curve;
    try {
        Reader reader(QFile::encodeName(path).toStdString());
        curve = read(reader);
    } catch (const Error &error) {
        qWarning() << failureLog << error.what();
        // The text arrives with its %1 still open and is filled in here; the reader's own message
        // goes to the log alone.
        showImportError(parent, failureText.arg(path));
        return -1;
    }
    const WriteWatch store(model);
    const int row = model->importCurve(nameWithoutSuffix(path, ending), curve);
    if (row < 0 && !store.failed())
        showImportError(parent, failureText.arg(path));
    return row;
}

// The dialog works on the same importer that loaded the file, so the result is fetched after the
// dialog has been accepted. Cancelling returns -1 without a message.
int importText(MeasurementListModel *model, QWidget *parent, const QString &path)
{
    const QString failureText = Texts::tr("The file %1 could not be read.").arg(path);
    TextFileCurveImporter importer(path);
    if (!importer.isLoaded()) {
        qWarning() << "Importing text file failed:" << importer.errorString();
        showImportError(parent, failureText);
        return -1;
    }
    TextFileCurveImportDialog dialog(&importer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    const SampledResult &result = importer.result();
    if (result.first.isEmpty()) {
        qCritical() << "Import of" << path << "failed. This should've been caught by TextFileCurveImportDialog before!";
        return -1;
    }
    const WriteWatch store(model);
    // Unlike the binary formats, a text file keeps its ending in the measurement name: "Left.txt"
    // is stored as "Left.txt".
    const int row = model->importCurve(QFileInfo(path).fileName(), result);
    if (row < 0 && !store.failed())
        showImportError(parent, failureText);
    return row;
}

// Endings are compared without regard to case, so "Box.CRP" reaches the .crp reader. Whatever
// matches none of them, such as "data.dat" picked under "All files", is tried as text.
int importFile(MeasurementListModel *model, QWidget *parent, const QString &path)
{
    const auto endsWith = [&path](const char *ending) {
        return path.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
    };
    if (endsWith(".spk")) {
        // The model reads and stores this format in one call, so the watch also spans the reading;
        // a file that cannot be read still gets the box, because no write has failed then.
        const WriteWatch store(model);
        const int row = model->importMeasurementFromSpkFile(path);
        if (row < 0 && !store.failed())
            showImportError(parent, Texts::tr("The measurements in %1 could not be correctly imported.").arg(path));
        return row;
    }
    if (endsWith(".frq")) {
        return importBinary<ZevAlgo::MlssaReader, ZevAlgo::MlssaReadError>(
            model, parent, path, QStringLiteral(".frq"), "Importing MLSSA file failed:",
            Texts::tr("The MLSSA file %1 could not be read."), [](ZevAlgo::MlssaReader &reader) {
                const SampledResult curve = sampled(reader.readData(), reader.sampling());
                qDebug() << "Importing MLSSA file," << curve.second.pointCount << "samples,"
                         << "sample rate:" << curve.second.sampleRate;
                return curve;
            });
    }
    if (endsWith(".mls")) {
        return importBinary<ZevAlgo::ClioMlsReader, ZevAlgo::ClioMlsReadError>(
            model, parent, path, QStringLiteral(".mls"), "Importing CLIO file failed:",
            Texts::tr("The CLIO file %1 could not be read."), [](ZevAlgo::ClioMlsReader &reader) {
                const SampledResult curve = sampled(reader.readData(), reader.sampling());
                qDebug() << "Importing CLIO mls file," << curve.second.pointCount << "samples,"
                         << "sample rate:" << curve.second.sampleRate;
                return curve;
            });
    }
    if (endsWith(".crp")) {
        return importBinary<ZevAlgo::ClioCrpReader, ZevAlgo::ClioCrpReadError>(
            model, parent, path, QStringLiteral(".crp"), "Importing CLIO Pocket file failed:",
            Texts::tr("The CLIO Pocket file %1 could not be read."), [](ZevAlgo::ClioCrpReader &reader) {
                // This reader describes its points through frequencyGrid(), where the other two
                // use sampling().
                const SampledResult curve = sampled(reader.readData(), reader.frequencyGrid());
                qDebug() << "Importing CLIO crp file," << curve.second.pointCount << "samples,"
                         << "sample rate:" << curve.second.sampleRate << curve.first.size();
                return curve;
            });
    }
    return importText(model, parent, path);
}

} // namespace

// Returns the row reported by the model, or a negative value for a null model, a cancelled prompt
// or a failed import.
int importMeasurementFromUserFile(const QString &caption, MeasurementListModel *model, QWidget *parent)
{
    if (!model)
        return -1;
    QSettings settings;
    // Without a stored path the prompt starts in the user's documents folder.
    const QString start =
        settings
            .value(settingsKey, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .toString();
    const QString path = Prompter::current().openFileName(
        parent, caption, start,
        Texts::tr("SPK files (*.spk);;MLSSA frequency domain files (*.frq);;CLIO mls files (*.mls);;"
           "CLIO Pocket crp files (*.crp);;Text files (*.txt *.csv);;All files (*)"));
    if (path.isEmpty())
        return -1;

    const int row = importFile(model, parent, path);
    // A cancelled or failed import leaves the remembered path as it was, so the next prompt starts
    // from the last file that worked.
    if (row >= 0)
        settings.setValue(settingsKey, path);
    return row;
}

} // namespace MeasurementImportUI
