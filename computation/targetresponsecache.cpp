/*
 * Evaluates a channel crossover target at a fixed list of frequencies and keeps the parts for
 * later evaluations. responses() fetches the filters it needs through of(), which answers from a
 * table or lets multiply() build the product from cached section responses; for chains the two
 * call each other. Keys hold the exact parameters, so a changed filter simply misses and nothing
 * has to be invalidated. A running evaluation number stamps what is used, and entries left unused
 * for long enough are dropped at the end of an evaluation.
 */
#include "targetresponsecache.h"

#include "biquadfilter.h"
#include "channelcrossovertarget.h"
#include "crossoverfilters.h"
#include "devicepreset.h"
#include "iirfilter.h"
#include "serialfilter.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace {

// Begins each filter's part of a key, so that filters of different types with the same numbers get
// different keys. A chain of an empty slot and a biquad gives ten words: 3, 2, 0, then 1, the
// sample rate and five coefficients.
enum KeyTag : std::uint64_t { EmptyLinkTag = 0, BiquadTag = 1, IirTag = 2, SerialTag = 3 };

// Comparing bits instead of values makes keys exact: 0.0 and -0.0 count as different, which costs
// an extra evaluation at most, and a NaN matches itself.
std::uint64_t bitsOf(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void appendCoefficients(const ZevAlgo::BiquadCoefficients &c, std::vector<std::uint64_t> &key)
{
    for (double value : {c.a1, c.a2, c.b0, c.b1, c.b2})
        key.push_back(bitsOf(value));
}

} // namespace

// Worked out on the first request and kept, so the values must not change after that; an empty
// list means not done yet.
const std::vector<double> &TargetResponseCache::Evaluated::magnitudes()
{
    if (magnitudeValues.empty()) {
        magnitudeValues.reserve(values.size());
        for (const std::complex<double> &value : values)
            magnitudeValues.push_back(std::abs(value));
    }
    return magnitudeValues;
}

// Numbers of magnitude 1 with the phase of each value, kept like the magnitudes. Using the cosine
// and sine of the phase instead of dividing by the magnitude avoids a NaN for a value of 0.
const TargetResponseCache::Response &TargetResponseCache::Evaluated::phasors()
{
    if (phasorValues.empty()) {
        phasorValues.reserve(values.size());
        for (const std::complex<double> &value : values) {
            const double phase = std::arg(value);
            phasorValues.emplace_back(std::cos(phase), std::sin(phase));
        }
    }
    return phasorValues;
}

// e^(-jw/fs) and its square for each frequency, shared by the sections at one sample rate. For
// 12000 Hz at a sample rate of 48000 Hz, theta is pi/2, giving -j and -1.
struct TargetResponseCache::UnitDelays
{
    double sampleRate;
    std::vector<std::complex<double>> z1;
    std::vector<std::complex<double>> z2;
};

size_t TargetResponseCache::KeyHash::operator()(const Key &key) const
{
    // splitmix64's finaliser over the words, chained.
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ key.size();
    for (std::uint64_t word : key) {
        std::uint64_t z = h + word + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        h = z ^ (z >> 31);
    }
    return size_t(h);
}

// At least one evaluation is kept, because responses() takes a remainder by this number.
TargetResponseCache::TargetResponseCache(std::vector<double> w, int keptEvaluations)
    : m_w(std::move(w))
    , m_keptEvaluations(std::max(1, keptEvaluations))
{
}

TargetResponseCache::~TargetResponseCache() = default;

// Returns false for a filter type it doesn't know, also deep inside a chain; the key is then only
// partly written and must not be used.
bool TargetResponseCache::appendKey(const ZevAlgo::Filter &filter, Key &key)
{
    using namespace ZevAlgo;
    // By exact type, as the target's evaluation dispatches.
    if (typeid(filter) == typeid(SerialFilter)) {
        const auto &chain = static_cast<const SerialFilter &>(filter);
        key.push_back(SerialTag);
        // The count marks where a chain ends, so that a nested chain cannot be confused with the
        // links that follow it.
        key.push_back(chain.filters.size());
        for (const std::shared_ptr<Filter> &link : chain.filters) {
            if (!link)
                key.push_back(EmptyLinkTag);
            else if (!appendKey(*link, key))
                return false;
        }
        return true;
    }
    if (typeid(filter) == typeid(IirFilter)) {
        const auto &iir = static_cast<const IirFilter &>(filter);
        key.push_back(IirTag);
        key.push_back(bitsOf(iir.sampling().sampleRate));
        key.push_back(iir.sections().size());
        for (const std::unique_ptr<BiquadFilter> &section : iir.sections())
            appendCoefficients(section->coefficients(), key);
        return true;
    }
    if (typeid(filter) == typeid(BiquadFilter)) {
        const auto &biquad = static_cast<const BiquadFilter &>(filter);
        key.push_back(BiquadTag);
        key.push_back(bitsOf(biquad.sampling().sampleRate));
        appendCoefficients(biquad.coefficients(), key);
        return true;
    }
    return false;
}

const TargetResponseCache::UnitDelays &TargetResponseCache::delaysAt(double sampleRate)
{
    for (const std::unique_ptr<UnitDelays> &delays : m_delays) {
        if (delays->sampleRate == sampleRate)
            return *delays;
    }
    auto delays = std::make_unique<UnitDelays>();
    delays->sampleRate = sampleRate;
    delays->z1.reserve(m_w.size());
    delays->z2.reserve(m_w.size());
    for (double w : m_w) {
        const double theta = w / sampleRate;
        delays->z1.push_back(std::polar(1.0, -theta));
        delays->z2.push_back(std::polar(1.0, -2.0 * theta));
    }
    // Held by pointer, so that references handed out earlier stay valid when the list grows.
    m_delays.push_back(std::move(delays));
    return *m_delays.back();
}

const TargetResponseCache::Response &TargetResponseCache::sectionResponse(const ZevAlgo::BiquadFilter &section,
                                                                          double sampleRate)
{
    Key key{BiquadTag, bitsOf(sampleRate)};
    appendCoefficients(section.coefficients(), key);
    // Inserts an empty entry on a miss, which the null check below recognises. A hit is stamped as
    // well, which keeps it through the next cleanup.
    Entry &entry = m_sections[key];
    entry.lastUsed = m_evaluation;
    if (!entry.values) {
        const UnitDelays &z = delaysAt(sampleRate);
        Response values(m_w.size());
        for (size_t i = 0; i < m_w.size(); ++i)
            values[i] = section.responseAt(z.z1[i], z.z2[i]);
        entry.values = std::make_shared<Evaluated>(std::move(values));
        ++m_sectionsEvaluated;
    }
    return entry.values->values;
}

std::shared_ptr<TargetResponseCache::Evaluated> TargetResponseCache::of(const ZevAlgo::Filter &filter)
{
    Key key;
    const bool keyed = appendKey(filter, key);
    if (keyed) {
        const auto found = m_filters.find(key);
        if (found != m_filters.end()) {
            found->second.lastUsed = m_evaluation;
            return found->second.values;
        }
    }
    // Starts from ones, so an empty chain passes the signal unchanged. A filter without a key is
    // evaluated like this on each call and not stored.
    auto evaluated = std::make_shared<Evaluated>(Response(m_w.size(), std::complex<double>(1.0, 0.0)));
    multiply(filter, evaluated->values);
    if (keyed)
        m_filters.emplace(std::move(key), Entry{evaluated, m_evaluation});
    return evaluated;
}

// The branches must match those of appendKey(): a type that gets a key there must have its
// response here fixed entirely by what the key holds.
void TargetResponseCache::multiply(const ZevAlgo::Filter &filter, Response &values)
{
    using namespace ZevAlgo;
    if (typeid(filter) == typeid(SerialFilter)) {
        for (const std::shared_ptr<Filter> &link : static_cast<const SerialFilter &>(filter).filters) {
            if (!link) // an empty slot passes the signal unchanged
                continue;
            const std::shared_ptr<Evaluated> response = of(*link);
            for (size_t i = 0; i < values.size(); ++i)
                values[i] *= response->values[i];
        }
    } else if (typeid(filter) == typeid(IirFilter)) {
        const auto &iir = static_cast<const IirFilter &>(filter);
        std::vector<const Response *> sections;
        sections.reserve(iir.sections().size());
        // The pointers stay good while further sections are added, since each response lives in
        // its own shared object and entries are dropped only at the end of responses().
        for (const std::unique_ptr<BiquadFilter> &section : iir.sections())
            sections.push_back(&sectionResponse(*section, iir.sampling().sampleRate));
        for (size_t i = 0; i < values.size(); ++i) {
            std::complex<double> product(1.0, 0.0);
            for (const Response *section : sections)
                product *= (*section)[i];
            values[i] *= product;
        }
    } else if (typeid(filter) == typeid(BiquadFilter)) {
        const auto &biquad = static_cast<const BiquadFilter &>(filter);
        const Response &section = sectionResponse(biquad, biquad.sampling().sampleRate);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] *= section[i];
    } else {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] *= filter.response(m_w[i]);
    }
}

TargetResponseCache::Response TargetResponseCache::responses(const DevicePreset *preset,
                                                             const ZevAlgo::ChannelCrossoverTarget &target)
{
    ++m_evaluation;
    const std::shared_ptr<Evaluated> ownBand = of(*target.ownFilter());
    // A copy, since the cached response must stay as it is while h is corrected. hOwn stays set
    // only as long as h still equals that response.
    Response h = ownBand->values;
    Evaluated *hOwn = ownBand.get();
    // The target's order: the lower neighbour's correction first, the upper
    // one on its result.
    const TreeItem *own = preset->item(target.crossoverFirAddress());
    if (target.hasLowerNeighbour()) {
        const TreeItem *neighbour = preset->item(target.lowerNeighbourAddress());
        // The pointers returned by of() live until the call ends, which keeps the references
        // valid. The lower band comes first in the pair: here the neighbour, further down the
        // channel's own band.
        applyOverlap(h, hOwn, *of(*crossoverPairFilter(neighbour, own)),
                     *of(*channelTargetFilter(preset, target.lowerNeighbourAddress())), target.lowerRatio());
        hOwn = nullptr;
    }
    if (target.hasUpperNeighbour()) {
        const TreeItem *neighbour = preset->item(target.upperNeighbourAddress());
        applyOverlap(h, hOwn, *of(*crossoverPairFilter(own, neighbour)),
                     *of(*channelTargetFilter(preset, target.upperNeighbourAddress())), target.upperRatio());
    }
    for (std::complex<double> &value : h) {
        if (std::isnan(value.real()))
            value = {0.0, 0.0};
    }
    // With 4 kept evaluations the cleanup runs at 4, 8, 12 and so on. At 8 it drops what was last
    // used at 3 or earlier; something last used at 4 stays until 12.
    if (m_evaluation % std::uint64_t(m_keptEvaluations) == 0) {
        dropStale(m_sections);
        dropStale(m_filters);
    }
    return h;
}

void TargetResponseCache::applyOverlap(Response &h, Evaluated *hOwn, Evaluated &pair, Evaluated &neighbour,
                                       double ratio)
{
    // ChannelCrossoverTarget's correction H + e (cos arg H, sin arg H), e =
    // ratio (|pair| - (|H| + |neighbour|)), in the same operations, with the
    // magnitudes and phases of cached responses read from the cache.
    const std::vector<double> &pairMagnitudes = pair.magnitudes();
    const std::vector<double> &neighbourMagnitudes = neighbour.magnitudes();
    if (hOwn) {
        const std::vector<double> &magnitudes = hOwn->magnitudes();
        const Response &phasors = hOwn->phasors();
        for (size_t i = 0; i < h.size(); ++i) {
            // With ratio 0.5, |pair| 0.9 and 0.5 for both |H| and |neighbour|, e is 0.5 (0.9 -
            // 1.0) = -0.05, so |H| goes from 0.5 to 0.45 and keeps its phase.
            const double e = ratio * (pairMagnitudes[i] - (magnitudes[i] + neighbourMagnitudes[i]));
            h[i] = h[i] + e * phasors[i];
        }
        return;
    }
    // Here h already carries the first correction and no longer equals a cached response, so its
    // magnitude and phase are worked out anew.
    for (size_t i = 0; i < h.size(); ++i) {
        const double e = ratio * (pairMagnitudes[i] - (std::abs(h[i]) + neighbourMagnitudes[i]));
        const double phase = std::arg(h[i]);
        h[i] = h[i] + e * std::complex<double>(std::cos(phase), std::sin(phase));
    }
}

void TargetResponseCache::dropStale(Table &table)
{
    for (auto it = table.begin(); it != table.end();) {
        // An entry used in the running evaluation always stays, as the number kept is at least 1.
        if (it->second.lastUsed + std::uint64_t(m_keptEvaluations) < m_evaluation)
            it = table.erase(it);
        else
            ++it;
    }
}
