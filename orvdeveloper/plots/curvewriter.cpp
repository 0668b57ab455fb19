/*
 * Keeps the set of curves to export in step with the simulation's routing and runs at most one
 * export at a time, with m_saving as its state. saveCurves prepares the folder and asks for what
 * is missing. From then on a completed result or a rebuilt set leads to another check of the whole
 * set, and the check that finds nothing missing starts the writing. Writing goes through all files
 * in one run and ends in finish, which clears the state before it reports the outcome.
 */
#include "curvewriter.h"

#include "routingsimulation.h"
#include "samplingmetadata.h"
#include "spkwriter.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <vector>

CurveWriter::CurveWriter(RoutingSimulation *simulation, QObject *parent)
    : QObject(parent)
    , m_simulation(simulation)
{
    // Fills the set for the present routing; the signal below covers only later changes.
    rebuildCurveSet();
    connect(simulation, &RoutingSimulation::routingChanged, this, &CurveWriter::rebuildCurveSet);
    connect(simulation, &RoutingSimulation::resultCompleted, this, &CurveWriter::onResultCompleted);
}

CurveWriter::~CurveWriter() = default;

void CurveWriter::rebuildCurveSet()
{
    m_curves.clear();
    for (int i = 0; i < m_simulation->inputCount(); ++i) {
        m_curves.insert(0, FullCurveId(CurveType::Sum, ChannelKind::Input, i));
        m_curves.insert(1, FullCurveId(CurveType::Iir, ChannelKind::Input, i));
        m_curves.insert(2, FullCurveId(CurveType::Net, ChannelKind::Input, i));
        // An output is entered once for each input that feeds it, so the output groups can hold
        // the same key twice.
        for (int o : m_simulation->curvesOfInput(i)) {
            m_curves.insert(3, FullCurveId(CurveType::Iir, ChannelKind::Output, o));
            m_curves.insert(4, FullCurveId(CurveType::Fir, ChannelKind::Output, o));
            m_curves.insert(5, FullCurveId(CurveType::NetFilter, ChannelKind::Output, o));
            m_curves.insert(6, FullCurveId(CurveType::Net, ChannelKind::Output, o));
        }
    }
    // A pending export asks for the new set's curves, or it would wait for
    // ones that no one computes.
    if (m_saving && requestMissingCurves())
        writeCurvesToDir();
}

void CurveWriter::saveCurves(const QString &folderPath, std::function<void()> onSuccess,
                             std::function<void(const QString &)> onError)
{
    if (m_saving) {
        // Abandoned for the new one: it ends without its callbacks.
        m_saving = false;
        emit finishedSavingCurves();
    }
    const QDir dir(folderPath);
    const QString name = dir.dirName();
    m_onSuccess = std::move(onSuccess);
    m_onError = std::move(onError);
    if (!QFileInfo(dir.absolutePath()).isDir()) {
        // Only the last folder of the path is made: for /a/b/c, cdUp fails when /a/b does not
        // exist.
        QDir parent(dir.absolutePath());
        if (!parent.cdUp() || !parent.mkdir(name)) {
            qWarning().noquote() << "Cannot make the folder" << dir.absolutePath() << "for the curve export";
            if (m_onError)
                m_onError(tr("Failed to create directory."));
            // m_saving is still false here, so a failed start emits neither savingCurves nor
            // finishedSavingCurves.
            return;
        }
    }
    m_dir = dir;
    m_saving = true;
    const bool complete = requestMissingCurves();
    emit savingCurves(name);
    if (complete)
        writeCurvesToDir();
}

bool CurveWriter::requestMissingCurves()
{
    // Also the curves that were complete once and have been invalidated
    // since (an edit while the export waits): no one else asks for them.
    bool complete = true;
    // An empty set counts as complete, so a preset without inputs exports successfully without
    // writing a file.
    for (const FullCurveId &id : qAsConst(m_curves)) {
        if (m_simulation->isComplete(id))
            continue;
        complete = false;
        // Only invalid curves are triggered. This check runs again after each completed result,
        // and a curve in another state must not be requested anew each time.
        if (m_simulation->calculator(id) && m_simulation->calculator(id)->status() == CurveCalculator::Invalid)
            m_simulation->triggerComputation(id);
    }
    return complete;
}

void CurveWriter::onResultCompleted()
{
    // The signal's key is not used: whichever curve completed, the whole set is checked, as others
    // may have become invalid meanwhile.
    if (m_saving && requestMissingCurves())
        writeCurvesToDir();
}

void CurveWriter::writeCurvesToDir()
{
    const ZevAlgo::SamplingMetaData sampling;
    const QList<int> groups = m_curves.uniqueKeys();
    for (int group : groups) {
        QList<FullCurveId> ids = m_curves.values(group);
        // QMultiMap returns the values of a key latest first, so inputs 0, 1, 2 arrive as 2, 1, 0;
        // sorting puts the channels in ascending order.
        std::stable_sort(ids.begin(), ids.end(), [](const FullCurveId &a, const FullCurveId &b) {
            return a.channelIndex < b.channelIndex;
        });
        const QString path = m_dir.absoluteFilePath(curveFileBaseName(ids.first()) + QStringLiteral(".spk"));
        SpkWriter writer(QFile::encodeName(path).toStdString(), sampling, ids.size());
        for (const FullCurveId &id : qAsConst(ids)) {
            qDebug().noquote() << "Writing crvId:" << id.toString();
            const SampledResult curve = m_simulation->resampledResult(id, sampling);
            std::vector<std::complex<float>> values(curve.first.cbegin(), curve.first.cend());
            // Each channel gets exactly pointCount values: a shorter result is filled up with
            // zeros, a longer one cut.
            values.resize(std::size_t(sampling.pointCount));
            writer.writeChannel(values);
        }
        // The first file that fails ends the export; files written before it stay in the folder.
        if (!writer.flush()) {
            qWarning().noquote() << "Cannot write the curve file" << path;
            finish(tr("Failed to write the file %1.").arg(QDir::toNativeSeparators(path)));
            return;
        }
    }
    finish(QString());
}

void CurveWriter::finish(const QString &error)
{
    m_saving = false;
    // The callbacks may start the next export.
    const std::function<void()> onSuccess = std::move(m_onSuccess);
    // A moved-from std::function has an unspecified state, so the members are set to null
    // explicitly below.
    const std::function<void(const QString &)> onError = std::move(m_onError);
    m_onSuccess = nullptr;
    m_onError = nullptr;
    if (error.isEmpty()) {
        if (onSuccess)
            onSuccess();
    } else if (onError) {
        onError(error);
    }
    emit finishedSavingCurves();
}
