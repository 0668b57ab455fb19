#pragma once

// Data of the designer plot tests and their benchmark: a 3-way ORV preset (crossover-fir bands
// with EQ and overlap-compensated crossover locks), speaker models of its
// three drivers, FIR filters designed against the preset's crossover targets,
// and every curve of one input and its outputs on the simulation's
// logarithmic grid, computed with the filter classes and the curve math.

#include "biquadfilter.h"
#include "builtinresources.h"
#include "channelcrossovertarget.h"
#include "curvemath.h"
#include "devicepreset.h"
#include "firdesign.h"
#include "firfilter.h"
#include "fullcurveid.h"
#include "iirfilter.h"
#include "orvcrossovertargets.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "serialfilter.h"

#include <qwt_plot_curve.h>

#include <QHash>
#include <QList>
#include <QVector>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace PlotFixtures {

using ZevAlgo::IirFilter;

inline FullCurveId outputCurve(CurveType type, int n)
{
    return FullCurveId(type, ChannelKind::Output, n);
}

inline FullCurveId inputCurve(CurveType type, int n = 0)
{
    return FullCurveId(type, ChannelKind::Input, n);
}

// The x or y values of a curve's samples, in order.
inline QVector<double> curveXs(const QwtPlotCurve *curve)
{
    QVector<double> x;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        x.append(curve->sample(int(i)).x());
    return x;
}

inline QVector<double> curveYs(const QwtPlotCurve *curve)
{
    QVector<double> y;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        y.append(curve->sample(int(i)).y());
    return y;
}

// The ":/config" description of the ORV family. Without Qt Test, unlike
// the algorithm tests' loader, so that the benchmark can share it.
inline std::unique_ptr<PresetDescription> configDescription()
{
    initBuiltinDescriptions();
    auto description = std::make_unique<PresetDescription>();
    QString error;
    if (!description->readFile(QStringLiteral(":/config"), &error))
        qFatal("cannot read :/config: %s", qPrintable(error));
    return description;
}

struct Cut
{
    IirFilter::FilterChar characteristic;
    int order;
    double frequency; // Hz
};

struct Band
{
    bool lowPassOnly;
    Cut low;
    Cut high;
};

// Woofer to 400 Hz, mid 400 Hz to 3 kHz, tweeter from 3 kHz: Linkwitz-Riley
// slopes of 4th order, the tweeter's top a gentle Butterworth.
inline QVector<Band> threeWayBands()
{
    return {{true, {IirFilter::Butterworth, 2, 30}, {IirFilter::LinkwitzRiley, 4, 400}},
            {false, {IirFilter::LinkwitzRiley, 4, 400}, {IirFilter::LinkwitzRiley, 4, 3000}},
            {false, {IirFilter::LinkwitzRiley, 4, 3000}, {IirFilter::Butterworth, 1, 20000}}};
}

inline TreeItemAddress crossoverFir(int output)
{
    return outputAddress(output) + TreeItemAddress{"crossover-fir"};
}

// Three outputs with the bands above; a -3 dB high shelf at 8 kHz in the
// tweeter's target and an inactive bell in the woofer's; locks 0-1 and 1-2
// with overlap compensation at ratio 0.5.
inline void applyThreeWayDesign(DevicePreset *preset)
{
    preset->setOutputCount(3);
    const QVector<Band> bands = threeWayBands();
    for (int n = 0; n < bands.size(); ++n) {
        const TreeItemAddress item = crossoverFir(n);
        preset->setValue(item + TreeItemAddress{"low-pass-only"}, bands.at(n).lowPassOnly);
        const Cut cuts[] = {bands.at(n).low, bands.at(n).high};
        for (int side = 0; side < 2; ++side) {
            preset->setValue(item + TreeItemAddress{"characteristic", side}, int(cuts[side].characteristic));
            preset->setValue(item + TreeItemAddress{"order", side}, cuts[side].order);
            preset->setValue(item + TreeItemAddress{"frequency", side}, cuts[side].frequency);
        }
    }
    auto setEq = [preset](int output, int type, double frequency, double gain, double quality, bool active) {
        preset->setChildCount(crossoverFir(output), QStringLiteral("eq"), 1);
        const TreeItemAddress eq = crossoverFir(output) + TreeItemAddress{"eq", 0};
        preset->setValue(eq + TreeItemAddress{"eqtype"}, type);
        preset->setValue(eq + TreeItemAddress{"frequency"}, frequency);
        preset->setValue(eq + TreeItemAddress{"gain"}, gain);
        preset->setValue(eq + TreeItemAddress{"quality"}, quality);
        preset->setValue(eq + TreeItemAddress{"active"}, active);
    };
    setEq(2, ZevAlgo::HighShelf12, 8000, -3, 0.7, true);
    setEq(0, ZevAlgo::Bell, 100, 6, 1, false);

    const TreeItemAddress device = deviceAddress();
    preset->setChildCount(device, QStringLiteral("xover-lock"), 2);
    for (int k = 0; k < 2; ++k) {
        const TreeItemAddress lock{device, "xover-lock", k};
        preset->setValue(TreeItemAddress{lock, "output-map", 0}, k);
        preset->setValue(TreeItemAddress{lock, "output-map", 1}, k + 1);
        preset->setValue(TreeItemAddress{lock, "overlap-active"}, true);
        preset->setValue(TreeItemAddress{lock, "overlap-ratio"}, 0.5);
    }
}

inline std::unique_ptr<DevicePreset> threeWayPreset(const PresetDescription *description)
{
    auto preset = std::make_unique<DevicePreset>(description);
    applyThreeWayDesign(preset.get());
    return preset;
}

// f[i] = 20 exp(i / 145), i = 0 to 999: the routing simulation's grid.
inline QVector<double> simulationGrid()
{
    QVector<double> f(1000);
    for (int i = 0; i < f.size(); ++i)
        f[i] = 20.0 * std::exp(i / 145.0);
    return f;
}

inline QVector<std::complex<double>> responseOn(const ZevAlgo::Filter &filter, const QVector<double> &f)
{
    QVector<std::complex<double>> r(f.size());
    for (int i = 0; i < f.size(); ++i)
        r[i] = filter.response(2 * M_PI * f.at(i));
    return r;
}

// Every curve of input 0 and its three outputs, as the plot group hands them
// to the plots.
struct ThreeWayCurves
{
    QVector<double> grid;
    QHash<FullCurveId, MagnitudePhaseCurves> magnitudePhase; // dB SPL or dB gain, degrees
    QHash<FullCurveId, QPair<QVector<double>, QVector<double>>> groupDelays; // Hz, ms
    QHash<int, QPair<QVector<double>, QVector<double>>> firTaps; // per output: ms, taps
    QHash<int, QPair<QVector<double>, QVector<double>>> firWindows; // per output: ms, window
    double latencyMs = 5.0; // the outputs' FIR target delay

    QList<FullCurveId> keys() const
    {
        QList<FullCurveId> ids;
        for (int n = 0; n < 3; ++n) {
            for (CurveType type : {CurveType::Measurement, CurveType::Iir, CurveType::Fir, CurveType::Net,
                                   CurveType::NetFilter})
                ids.append(outputCurve(type, n));
        }
        ids << inputCurve(CurveType::Net) << inputCurve(CurveType::Sum) << inputCurve(CurveType::MasterEq);
        return ids;
    }
};

// The speaker of output n in Pa at 1 V: band limits of the driver and a
// resonance, at about 90 dB SPL.
inline std::unique_ptr<ZevAlgo::SerialFilter> driverModel(int n)
{
    struct Driver
    {
        double low, high, bump, bumpGain;
    };
    const Driver drivers[] = {{45, 2500, 900, 4}, {180, 9000, 5000, 3}, {900, 24000, 12000, 2.5}};
    const Driver &d = drivers[n];
    auto model = std::make_unique<ZevAlgo::SerialFilter>();
    model->filters.push_back(std::make_shared<IirFilter>(d.low, IirFilter::HighPass, IirFilter::Butterworth, 2));
    model->filters.push_back(std::make_shared<IirFilter>(d.high, IirFilter::LowPass, IirFilter::Butterworth, 2));
    model->filters.push_back(std::make_shared<ZevAlgo::BiquadFilter>(d.bump, ZevAlgo::Bell, 2.0, d.bumpGain));
    return model;
}

inline ThreeWayCurves threeWayCurves(const DevicePreset *preset)
{
    ThreeWayCurves curves;
    curves.grid = simulationGrid();
    const QVector<double> &f = curves.grid;
    const ZevAlgo::SamplingMetaData sampling;
    const double pressureAt1V = std::pow(10.0, 90.0 / 20) * 20e-6;

    // The channel EQs (IIR curves) of the three outputs and the input's master EQ.
    const ZevAlgo::BiquadFilter channelEqs[] = {{120, ZevAlgo::Bell, 1.5, -4},
                                                {1200, ZevAlgo::Bell, 1.0, 2.5},
                                                {6000, ZevAlgo::HighShelf12, 0.7, -2}};
    const ZevAlgo::BiquadFilter masterEq(60, ZevAlgo::LowShelf12, 0.7, 3);

    auto store = [&curves](const FullCurveId &id, const QVector<std::complex<double>> &response, bool filter) {
        const GridResult grid{response, curves.grid};
        const MagnitudePhaseCurves mp = filter ? responseToGainPhase(grid) : responseToSplPhase(grid);
        curves.magnitudePhase.insert(id, mp);
        const QPair<QVector<double>, QVector<double>> delays = groupDelayFromPhase(mp);
        curves.groupDelays.insert(id, {delays.second, delays.first});
    };

    QVector<std::complex<double>> sum(f.size());
    for (int n = 0; n < 3; ++n) {
        const auto driver = driverModel(n);
        QVector<std::complex<double>> measurement = responseOn(*driver, f);
        for (auto &v : measurement)
            v *= pressureAt1V;
        std::vector<std::complex<float>> sampled = driver->sampledResponse();
        for (auto &v : sampled)
            v *= float(pressureAt1V);

        const ZevAlgo::ChannelCrossoverTarget target = Orv::crossoverTargetForOutput(preset, n);
        ZevAlgo::FirDesignParameters p;
        p.targetDelay = curves.latencyMs / 1000;
        p.targetSpl = 90;
        p.taps = 2048;
        // The woofer's FIR leaves its low roll-off alone, as its band has no low cut-off.
        p.lowPassOnly = n == 0;
        const std::unique_ptr<ZevAlgo::FirFilter> fir =
            ZevAlgo::designFirFilter(sampled, sampling, p, target, sampling);
        QVector<std::complex<double>> firResponse(f.size());
        for (int i = 0; i < f.size(); ++i)
            firResponse[i] = fir->interpolatedResponse(2 * M_PI * f.at(i));
        const QVector<std::complex<double>> iir = responseOn(channelEqs[n], f);

        QVector<std::complex<double>> net(f.size());
        QVector<std::complex<double>> netFilter(f.size());
        for (int i = 0; i < f.size(); ++i) {
            netFilter[i] = iir.at(i) * firResponse.at(i);
            net[i] = measurement.at(i) * netFilter.at(i);
            sum[i] += net.at(i);
        }
        store(outputCurve(CurveType::Measurement, n), measurement, false);
        store(outputCurve(CurveType::Iir, n), iir, true);
        store(outputCurve(CurveType::Fir, n), firResponse, true);
        store(outputCurve(CurveType::Net, n), net, false);
        store(outputCurve(CurveType::NetFilter, n), netFilter, true);

        QVector<double> t, taps, window;
        const std::vector<float> &coefficients = fir->coefficients();
        for (std::size_t i = 0; i < coefficients.size(); ++i) {
            t.append(i * 1000.0 / sampling.sampleRate);
            taps.append(coefficients.at(i));
            window.append(i < fir->window().size() ? fir->window().at(i) : 0.0);
        }
        curves.firTaps.insert(n, {t, taps});
        curves.firWindows.insert(n, {t, window});
    }
    const QVector<std::complex<double>> master = responseOn(masterEq, f);
    QVector<std::complex<double>> total(f.size());
    for (int i = 0; i < f.size(); ++i)
        total[i] = sum.at(i) * master.at(i);
    store(inputCurve(CurveType::Sum), sum, false);
    store(inputCurve(CurveType::Net), total, false);
    store(inputCurve(CurveType::MasterEq), master, true);
    return curves;
}

} // namespace PlotFixtures
