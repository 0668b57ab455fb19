#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class DevicePreset;

namespace ZevAlgo {
class BiquadFilter;
class ChannelCrossoverTarget;
class Filter;
}

// Crossover target responses on one fixed frequency grid for an editor that
// recomputes them at every step of a drag. A step moves one or two cut-offs,
// so most biquad sections and whole filter chains of the targets (their EQs,
// the bands of outputs the step does not touch) are the same as one step
// before: their responses are kept, keyed by what they are computed from
// (sample rate and coefficients), and only new sections are evaluated.
//
// The values are those of ChannelCrossoverTarget::responses() bit for bit:
// the same products in the same order, only taken from the cache. Filters
// other than chains, IIR filters and biquads are evaluated each time.
//
// Entries no evaluation used during the last `keptEvaluations` evaluations
// are dropped, so a long drag does not pile up the responses of every
// frequency it passed.
class TargetResponseCache
{
public:
    using Response = std::vector<std::complex<double>>;

    // w: the grid in rad/s.
    explicit TargetResponseCache(std::vector<double> w, int keptEvaluations = 64);
    ~TargetResponseCache();

    TargetResponseCache(const TargetResponseCache &) = delete;
    TargetResponseCache &operator=(const TargetResponseCache &) = delete;

    // target.responses(grid). The preset is the one the target was built
    // from, alive; the overlap filters are read from it again.
    Response responses(const DevicePreset *preset, const ZevAlgo::ChannelCrossoverTarget &target);

    const std::vector<double> &grid() const { return m_w; }
    // Sections and filters whose responses are kept now.
    size_t sectionCount() const { return m_sections.size(); }
    size_t filterCount() const { return m_filters.size(); }
    // Section responses computed so far (cache misses), for tests.
    std::uint64_t sectionsEvaluated() const { return m_sectionsEvaluated; }

private:
    using Key = std::vector<std::uint64_t>;
    struct KeyHash
    {
        size_t operator()(const Key &key) const;
    };
    // A response with what the overlap correction reads of it, each worked
    // out when first asked for: a neighbour's band or a pair serves several
    // targets and steps.
    struct Evaluated
    {
        explicit Evaluated(Response v) : values(std::move(v)) {}
        const std::vector<double> &magnitudes();
        // cos and sin of the phase.
        const Response &phasors();

        Response values;
        std::vector<double> magnitudeValues;
        Response phasorValues;
    };
    struct Entry
    {
        std::shared_ptr<Evaluated> values;
        std::uint64_t lastUsed = 0;
    };
    using Table = std::unordered_map<Key, Entry, KeyHash>;
    struct UnitDelays;

    // The response of a whole filter, 1 times its product as the target's
    // own evaluation starts it.
    std::shared_ptr<Evaluated> of(const ZevAlgo::Filter &filter);
    // h corrected for one overlap; hOwn: h is still the own band's response.
    void applyOverlap(Response &h, Evaluated *hOwn, Evaluated &pair, Evaluated &neighbour, double ratio);
    // values[i] *= filter's response at w[i].
    void multiply(const ZevAlgo::Filter &filter, Response &values);
    // The section's responseAt() over the grid, its unit delays taken at
    // sampleRate (an IIR filter's sections run at the filter's rate).
    const Response &sectionResponse(const ZevAlgo::BiquadFilter &section, double sampleRate);
    const UnitDelays &delaysAt(double sampleRate);
    // False for filters this cache cannot key (their evaluation is not
    // known from their coefficients).
    static bool appendKey(const ZevAlgo::Filter &filter, Key &key);
    void dropStale(Table &table);

    std::vector<double> m_w;
    int m_keptEvaluations;
    std::uint64_t m_evaluation = 0;
    std::uint64_t m_sectionsEvaluated = 0;
    std::vector<std::unique_ptr<UnitDelays>> m_delays;
    Table m_sections;
    Table m_filters;
};
