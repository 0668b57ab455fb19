/*
 * Measures what a page of bound input boxes costs a preset, both when the page is bound and when
 * preset values change afterwards. A preset of 100 bands is paired with a page of 500 boxes, and
 * bind() joins the two through a connector that addresses the boxes relative to the device. One
 * benchmark times that binding with page construction and teardown left out. The others write the
 * same sequence of values into the preset with the page fully bound, bound without state
 * functions, or left unbound, so their differences show the share of the boxes and of the states.
 */
#include "devicepreset.h"
#include "orvpresetdescription.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "uipresetconnector.h"
#include "widgetbenchmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QSlider>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int outputCount = 5;
constexpr int bandsPerOutput = 20;

const PresetDescription *description()
{
    static std::unique_ptr<OrvPresetDescription> d =
        std::make_unique<OrvPresetDescription>(QStringLiteral(":/config"));
    return d.get();
}

// An ORV preset with five outputs of 20 EQ bands each.
std::unique_ptr<DevicePreset> makePreset()
{
    auto preset = std::make_unique<DevicePreset>(description());
    preset->setOutputCount(outputCount);
    for (int i = 0; i < outputCount; ++i)
        preset->output(i)->setChildCount(QStringLiteral("eq"), bandsPerOutput);
    return preset;
}

TreeItemAddress bandAddress(int output, int band)
{
    return TreeItemAddress{"device", "output", output, "eq", band};
}

UiPresetConnector::ElementState activeState(const UiPresetConnector::PresetProxy &proxy)
{
    // Two steps up lead from a band's active flag to its output: from output 2, eq 7, active,
    // first to eq 7 and then to output 2. The state thus depends on the output's mute value, not
    // on the box's own value.
    const TreeItemAddress output = proxy.address().parentAddress().parentAddress();
    return proxy.value(output.subAddress(QStringLiteral("mute"))).toBool() ? UiPresetConnector::ShownDisabled
                                                                          : UiPresetConnector::ShownEnabled;
}

// An EQ page: per band a frequency and a gain box, a quality slider in
// hundredths, an active check box and a type combo box; 500 boxes, a third of
// them range-watched, the 100 check boxes with a state function.
struct Page
{
    // Owns all the boxes: adding them to the grid makes them children of this widget. The raw
    // pointers in the bands are valid only as long as it lives.
    std::unique_ptr<QWidget> widget;
    struct Band
    {
        TreeItemAddress address;
        QDoubleSpinBox *frequency;
        QDoubleSpinBox *gain;
        QSlider *quality;
        QCheckBox *active;
        QComboBox *type;
    };
    std::vector<Band> bands;

    Page()
        : widget(std::make_unique<QWidget>())
    {
        auto *grid = new QGridLayout(widget.get());
        const QStringList types{"Low Pass 6", "Low Pass 12", "High Pass 6", "High Pass 12", "Bell",
                                "Low Shelf 6", "Low Shelf 12", "High Shelf 6", "High Shelf 12",
                                "Allpass 6", "Allpass 12"};
        for (int i = 0; i < outputCount; ++i) {
            for (int b = 0; b < bandsPerOutput; ++b) {
                Band band{bandAddress(i, b), new QDoubleSpinBox, new QDoubleSpinBox, new QSlider(Qt::Horizontal),
                          new QCheckBox, new QComboBox};
                // In hundredths, this range stands for qualities from 0.10 to 1000.00.
                band.quality->setRange(10, 100000);
                band.type->addItems(types);
                const int row = i * bandsPerOutput + b;
                grid->addWidget(band.active, row, 0);
                grid->addWidget(band.type, row, 1);
                grid->addWidget(band.frequency, row, 2);
                grid->addWidget(band.gain, row, 3);
                grid->addWidget(band.quality, row, 4);
                bands.push_back(band);
            }
        }
        widget->resize(900, 600);
        widget->show();
        // Handles the events that showing the page has posted, so that they don't fall into the
        // time measured later.
        QCoreApplication::processEvents();
    }

    UiPresetConnector *bind(DevicePreset *preset, bool withStates = true) const
    {
        auto *connector = new UiPresetConnector(preset);
        connector->setBaseAddress(deviceAddress());
        int watched = 0;
        for (const Band &band : bands) {
            // Drops the leading "device", which the connector's base address already supplies:
            // device, output, 2, eq, 7 becomes output, 2, eq, 7.
            const TreeItemAddress relative = band.address.withoutFirst(1);
            connector->connectBox(band.frequency, relative.subAddress(QStringLiteral("frequency")));
            connector->connectBox(band.gain, relative.subAddress(QStringLiteral("gain")));
            // A third of the boxes: frequency and gain of 84 bands.
            if (watched < 168) {
                // The counter counts boxes, two per band, so it reaches 168 after 84 bands: all of
                // outputs 0 to 3 and the first four bands of output 4.
                connector->watchBoxRange(band.frequency);
                connector->watchBoxRange(band.gain);
                watched += 2;
            }
            connector->connectBox(band.quality, relative.subAddress(QStringLiteral("quality")));
            // The first function turns the slider's integer into the preset's value, the second
            // goes back: 71 becomes 0.71 and 0.71 becomes 71. Rounding matters, since 0.29 * 100
            // is slightly below 29 in floating point and would be cut to 28.
            connector->setConverters(
                band.quality, [](const QVariant &v) { return QVariant(v.toInt() / 100.0); },
                [](const QVariant &v) { return QVariant(qRound(v.toDouble() * 100)); });
            if (withStates)
                connector->connectBoxWithState(band.active, relative.subAddress(QStringLiteral("active")),
                                               activeState);
            else
                connector->connectBox(band.active, relative.subAddress(QStringLiteral("active")));
            connector->connectBox(band.type, relative.subAddress(QStringLiteral("eqtype")));
        }
        connector->updateAllBoxes();
        return connector;
    }
};

// Binding every box of the page to a preset, plus one updateAllBoxes.
// A fresh page each time, shown with the boxes' own initial values.
void bindPage(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<DevicePreset> preset = makePreset();
        auto page = std::make_unique<Page>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(page->bind(preset.get()));
        // Teardown and the events it leaves behind are untimed. The timer must run again before
        // the iteration ends, as the benchmark loop expects it to be running there.
        state.PauseTiming();
        preset.reset();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// With None the page is still built and shown, it just isn't connected to the preset.
enum class Binding { None, Boxes, BoxesAndStates };

// Alternating values of every band's gain, frequency and active flag.
void changeValues(benchmark::State &state, Binding binding)
{
    std::unique_ptr<DevicePreset> preset = makePreset();
    Page page;
    if (binding != Binding::None)
        page.bind(preset.get(), binding == Binding::BoxesAndStates);
    const QStringList tags{"gain", "frequency", "active"};
    long long n = 0;
    for (auto _ : state) {
        // The band changes fastest, then the kind, and the value flips after 300 steps, when all
        // bands have had all three kinds. A repeated write to an address therefore differs from
        // the one before it. For n = 450, band is 50, kind is 1 and odd is true: output 2, band 10
        // gets the frequency 1000.
        const int band = int(n % (outputCount * bandsPerOutput));
        const int kind = int((n / (outputCount * bandsPerOutput)) % 3);
        const bool odd = (n / (3 * outputCount * bandsPerOutput)) % 2;
        const TreeItemAddress address = bandAddress(band / bandsPerOutput, band % bandsPerOutput)
                                            .subAddress(tags.at(kind));
        const QVariant value = kind == 0 ? QVariant(odd ? -3.0 : 2.5)
                               : kind == 1 ? QVariant(odd ? 1000.0 : 2500.0)
                                           : QVariant(!odd);
        // The event loop is not run between changes, so work that boxes post for later, such as
        // repainting, is not in this time.
        benchmark::DoNotOptimize(preset->setValue(address, value));
        ++n;
    }
}

void valueChangeWithPage(benchmark::State &state)
{
    changeValues(state, Binding::BoxesAndStates);
}

// The same page without its 100 state functions.
void valueChangeWithPageWithoutStates(benchmark::State &state)
{
    changeValues(state, Binding::Boxes);
}

// The preset alone, for comparison.
void valueChangeWithoutPage(benchmark::State &state)
{
    changeValues(state, Binding::None);
}

} // namespace

BENCHMARK(bindPage)->Unit(benchmark::kMillisecond)->Iterations(20);
// The equal, fixed iteration count gives the three variants the same writes: three full rounds of
// 300 and the 100 gains of a fourth.
BENCHMARK(valueChangeWithPage)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5);
BENCHMARK(valueChangeWithPageWithoutStates)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5);
BENCHMARK(valueChangeWithoutPage)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5);

SORVANE_WIDGET_BENCHMARK_MAIN()
