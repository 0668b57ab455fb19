#ifndef CURVEWRITER_H
#define CURVEWRITER_H

#include "fullcurveid.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class RoutingSimulation;

// Exports the simulated curves of the working preset as .spk files into a
// folder: one file per kind of curve, one channel per input or output, on
// 48000 Hz with 8193 points. Curves are computed lazily, so the writer first
// asks the simulation for whatever is missing and writes once every curve
// it needs is complete.
//
// The files, by export group: total_without_master_eq_by_input,
// master_eq_by_input and total_by_input (a channel per input), then
// iir_pre_fir_eq_by_output, fir_by_output, total_filter_by_output and
// total_by_output (a channel per output that an input feeds, in ascending
// order; an output fed by two inputs stands twice).
//
// GUI thread only.
class CurveWriter : public QObject
{
    Q_OBJECT

public:
    // The simulation is not owned and must outlive the writer.
    CurveWriter(RoutingSimulation *simulation, QObject *parent = nullptr);
    ~CurveWriter() override;

    // Starts an export into folderPath (made when it does not exist; an
    // existing folder is reused and its files overwritten). Exactly one of
    // the callbacks is called: onSuccess after every file is written, or
    // onError with a message for the user when the folder cannot be made or
    // a file cannot be written (nothing more is written then). An export
    // that starts emits savingCurves and, when it ends either way,
    // finishedSavingCurves. A new export replaces a pending one, which ends
    // (finishedSavingCurves) without calling its callbacks.
    void saveCurves(const QString &folderPath, std::function<void()> onSuccess,
                    std::function<void(const QString &)> onError);

    bool isSaving() const { return m_saving; }
    // The curves of the export groups 0 to 6, group by group.
    const QMultiMap<int, FullCurveId> &curves() const { return m_curves; }

signals:
    void savingCurves(const QString &folderName);
    void finishedSavingCurves();

private:
    void rebuildCurveSet();
    void onResultCompleted();
    // Asks for every invalid curve of the set; true when all are complete.
    bool requestMissingCurves();
    void writeCurvesToDir();
    // Ends a pending export: the callback, then finishedSavingCurves.
    void finish(const QString &error);

    RoutingSimulation *m_simulation;
    QMultiMap<int, FullCurveId> m_curves;
    bool m_saving = false;
    QDir m_dir;
    std::function<void()> m_onSuccess;
    std::function<void(const QString &)> m_onError;
};

#endif // CURVEWRITER_H
