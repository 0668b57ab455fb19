#pragma once

// Fixtures of the curve calculator tests and benchmarks: an ORV preset made
// through the device-type registry, read through the real ORV preset context
// from a measurement list double, and the calculator chain of an output.

#include "../presetlogic/contextdoubles.h"
#include "abstractmeasurementcurves.h"
#include "devicepreset.h"
#include "fircurvecalculator.h"
#include "firsourcecurvecalculator.h"
#include "measurementcurvecalculator.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "presetaddresses.h"
#include "routingsimulation.h"
#include "filter.h"
#include "filterfromitem.h"
#include "treeitem.h"

#include <QHash>
#include <QObject>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <cmath>
#include <memory>

// The measurement list as the calculators and the ORV context read it: curves
// by id (id 0 answers the flat 1 Pa curve of the built-in row unless a test
// sets another), drive voltages by id, and the voltage change, which reaches
// every connected slot whose receiver is still alive.
class MeasurementCurvesDouble : public AbstractMeasurementCurves, public AbstractMeasurementList
{
public:
    SampledResult curveForId(int measurementId) const override
    {
        ++curveRequests;
        if (curves.contains(measurementId))
            return curves.value(measurementId);
        if (measurementId == 0)
            return SampledResult(QVector<std::complex<float>>(8193, 1.0f), ZevAlgo::SamplingMetaData());
        return emptySampledResult();
    }
    QMetaObject::Connection connectMeasurementVoltageChanged(QObject *receiver,
                                                             std::function<void(int, double)> slot) const override
    {
        m_listeners.append({QPointer<QObject>(receiver), std::move(slot)});
        return QMetaObject::Connection();
    }

    int rowForId(int measurementId) const override
    {
        return measurementId == 0 || curves.contains(measurementId) ? 0 : -1;
    }
    double offsetMsForId(int) const override { return 0.0; }
    double measurementVoltageForId(int measurementId) const override { return voltages.value(measurementId, 0.0); }

    void setVoltage(int measurementId, double volts)
    {
        voltages[measurementId] = volts;
        const QVector<Listener> listeners = m_listeners;
        for (const Listener &listener : listeners) {
            if (listener.receiver)
                listener.slot(measurementId, volts);
        }
    }

    QHash<int, SampledResult> curves;
    QHash<int, double> voltages;
    mutable int curveRequests = 0;

private:
    struct Listener
    {
        QPointer<QObject> receiver;
        std::function<void(int, double)> slot;
    };
    mutable QVector<Listener> m_listeners;
};

// The simulation's logarithmic grid: 20 e^(i / 145) Hz, 1000 points.
inline QVector<double> simulationGrid()
{
    return RoutingSimulation::gridFrequencies();
}

inline const ORVDeviceConfigRepo &deviceRegistry()
{
    static const ORVDeviceConfigRepo registry(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                              QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                              QStringLiteral(":/vmconfig"));
    return registry;
}

// A preset of an ORV 1000-4 (device type 0x91, or the type given) with
// `outputs` outputs and a project context over the measurement double.
struct OrvPresetFixture
{
    static constexpr int deviceType = 0x91;

    explicit OrvPresetFixture(int outputs = 2, int type = deviceType)
        : context(&database)
        , preset(std::make_unique<DevicePreset>(deviceRegistry().descriptionForDeviceType(type)))
    {
        database.deviceTypeId = type;
        database.measurements = &measurements;
        preset->setPresetTypeId(deviceRegistry().presetTypeForDeviceType(type));
        preset->setContext(&context);
        preset->setOutputCount(outputs);
    }

    TreeItemAddress output(int n, const char *tag = nullptr, int index = 0) const
    {
        TreeItemAddress address = outputAddress(n);
        if (tag)
            address.append(TreeItemAddress{QLatin1String(tag), index});
        return address;
    }
    TreeItemAddress crossoverFir(int n, const char *tag, int index = 0) const
    {
        return outputAddress(n) + TreeItemAddress{"crossover-fir", QLatin1String(tag), index};
    }
    void set(const TreeItemAddress &address, const QVariant &value)
    {
        if (!preset->setValue(address, value) && !preset->item(address)->valueEquals(value))
            qFatal("preset refused %s at %s", qPrintable(value.toString()), qPrintable(address.toString()));
    }

    MeasurementCurvesDouble measurements;
    FakeProjectDatabase database;
    OrvPresetContext context;
    std::unique_ptr<DevicePreset> preset;
};

// The three calculators of one output, built as the routing simulation
// builds them.
struct OutputChain
{
    OutputChain(OrvPresetFixture &fixture, int n, const QVector<double> &grid = simulationGrid())
        : measurement(std::make_shared<MeasurementCurveCalculator>(
            &fixture.measurements, fixture.preset.get(), fixture.output(n, "measurement-id"),
            TreeItemAddress{deviceAddress(), "measurement-mic-distance"}))
        , source(std::make_shared<FirSourceCurveCalculator>(measurement, fixture.preset.get(), outputAddress(n),
                                                            &fixture.measurements))
        , fir(std::make_shared<FirCurveCalculator>(source, grid, fixture.preset.get(), outputAddress(n)))
    {
    }

    std::shared_ptr<MeasurementCurveCalculator> measurement;
    std::shared_ptr<FirSourceCurveCalculator> source;
    std::shared_ptr<FirCurveCalculator> fir;
};

// Lets the queued signals of a chain out (one pass per link), as the event
// loop does between two user actions.
inline void deliverQueued()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Asks the calculator for its result, as the routing simulation and the
// plots do after an invalidation has arrived, and runs the event loop until
// it completes (false when it does not within the time).
inline bool computeAndWait(CurveCalculator &calculator, int timeoutMs = 20000)
{
    deliverQueued();
    QEventLoop loop;
    bool completed = false;
    QObject::connect(&calculator, &CurveCalculator::resultCompleted, &loop, [&] {
        completed = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    calculator.compute();
    loop.exec();
    return completed;
}

// A curve whose values differ from bin to bin, so that a shifted or
// resampled bin shows.
inline SampledResult rampCurve(const ZevAlgo::SamplingMetaData &sampling, float slope = 0.001f)
{
    QVector<std::complex<float>> values(sampling.pointCount);
    for (int i = 0; i < values.size(); ++i)
        values[i] = std::complex<float>(1.0f + i * slope, -0.5f * i / values.size());
    return SampledResult(values, sampling);
}

// The product of the responses of the active items at f Hz, computed
// directly from the filters.
inline std::complex<double> filterItemsResponse(const QList<TreeItem *> &items, double f)
{
    std::complex<double> product(1.0, 0.0);
    for (const TreeItem *item : items) {
        if (item->childValue(QStringLiteral("active")).toBool())
            product *= filterFromItem(item)->response(2.0 * M_PI * f);
    }
    return product;
}

// Relative closeness of two complex values (absolute below magnitude 1).
inline bool nearlyEqual(std::complex<double> actual, std::complex<double> expected, double tolerance = 1e-5)
{
    return std::abs(actual - expected) <= tolerance * std::max(1.0, std::abs(expected));
}

inline QString describePoint(const QString &what, int i, std::complex<double> actual, std::complex<double> expected)
{
    return QStringLiteral("%1 at point %2: (%3, %4), expected (%5, %6)")
        .arg(what)
        .arg(i)
        .arg(actual.real())
        .arg(actual.imag())
        .arg(expected.real())
        .arg(expected.imag());
}
