#ifndef CURVECALCULATOR_H
#define CURVECALCULATOR_H

#include "fullcurveid.h"
#include "samplingmetadata.h"

#include <QList>
#include <QObject>

namespace ZevAlgo {
class FirFilter;
}

// One simulated curve of a preset, computed on demand. Calculators are shared
// (std::shared_ptr) between the routing simulation and the calculators that
// depend on them, and live in the GUI thread.
class CurveCalculator : public QObject
{
    Q_OBJECT

public:
    // The forms in which a result can be asked of a calculator.
    enum ResultFormat {
        SampledSpectrum = 0,    // sampledResult()
        GridResponse = 1,       // gridResult(), on the simulation's logarithmic grid
        FirFilterResult = 2,    // firFilter()
        ResampledSpectrum = 3,  // resampledResult(sampling)
        NoResultFormat = 4,     // listed by no calculator; asking for it finds no result
    };
    Q_ENUM(ResultFormat)

    enum Status {
        Invalid = 0,   // no valid result
        Busy = 1,      // waiting for dependencies, scheduled or computing
        Complete = 2,  // a result is stored and may be read
    };

    explicit CurveCalculator(QObject *parent = nullptr);
    ~CurveCalculator() override;

    // One of Status.
    virtual int status() const = 0;
    virtual QList<ResultFormat> resultFormats() const = 0;
    virtual FullCurveId curveId() const = 0;
    // Asks for a result and returns at once; resultCompleted follows.
    virtual void compute() = 0;

    // The results; a calculator that does not deliver a form answers with the
    // empty value: emptySampledResult(), two empty vectors, or null.
    virtual SampledResult sampledResult() const;
    virtual SampledResult resampledResult(const ZevAlgo::SamplingMetaData &sampling) const;
    virtual GridResult gridResult() const;
    // Owned by the calculator; valid until its next result.
    virtual const ZevAlgo::FirFilter *firFilter() const;

signals:
    // The stored result no longer holds.
    void resultInvalidated(FullCurveId crvId);
    // A new result is stored and may be read.
    void resultCompleted(FullCurveId crvId);
};

#endif // CURVECALCULATOR_H
