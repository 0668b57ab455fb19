#include "realfft.h"

#include <armadillo>
#include <fftw3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ZevAlgo {

// FFTW plans of one transform size, executed through the new-array interface,
// which is thread-safe. Every buffer comes from fftwf_malloc, so it has the
// alignment the plans were made for.
struct RealFftPlans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    RealFftPlans() = default;
    RealFftPlans(const RealFftPlans &) = delete;
    RealFftPlans &operator=(const RealFftPlans &) = delete;
    ~RealFftPlans()
    {
        if (forward)
            fftwf_destroy_plan(forward);
        if (inverse)
            fftwf_destroy_plan(inverse);
    }
};

namespace {

// FFTW_ESTIMATE picks the algorithm without timing it, so the rounding of
// every result is the same from run to run.
constexpr unsigned planFlags = FFTW_ESTIMATE;

// Plans made once per size and kept for the life of the process.
class PlanCache
{
public:
    static PlanCache &instance()
    {
        static PlanCache cache;
        return cache;
    }

    const RealFftPlans *plansFor(int size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<RealFftPlans> &entry = m_plans[size];
        if (!entry) {
            auto plans = std::make_unique<RealFftPlans>();
            float *time = fftwf_alloc_real(size);
            fftwf_complex *spectrum = fftwf_alloc_complex(size / 2 + 1);
            plans->forward = fftwf_plan_dft_r2c_1d(size, time, spectrum, planFlags);
            plans->inverse = fftwf_plan_dft_c2r_1d(size, spectrum, time, planFlags);
            fftwf_free(spectrum);
            fftwf_free(time);
            if (!plans->forward || !plans->inverse)
                throw std::runtime_error("FFTW could not plan a real transform");
            entry = std::move(plans);
        }
        return entry.get();
    }

private:
    PlanCache()
    {
        // FIR designs make transforms from thread-pool tasks; FFTW's planner
        // is not reentrant until told so.
        fftwf_make_planner_thread_safe();
    }

    std::mutex m_mutex;
    std::map<int, std::unique_ptr<RealFftPlans>> m_plans;
};

}

RealFft::RealFft(int bins)
    : m_bins(bins)
    , m_plans(nullptr)
    , m_time(nullptr)
    , m_spectrum(nullptr)
{
    if (bins < 2)
        throw std::invalid_argument("RealFft needs at least 2 bins");
    m_plans = PlanCache::instance().plansFor(size());
    m_time = fftwf_alloc_real(size());
    m_spectrum = reinterpret_cast<std::complex<float> *>(fftwf_alloc_complex(m_bins));
    if (!m_time || !m_spectrum) {
        fftwf_free(m_time);
        fftwf_free(m_spectrum);
        throw std::bad_alloc();
    }
}

RealFft::~RealFft()
{
    fftwf_free(m_spectrum);
    fftwf_free(m_time);
}

void RealFft::forward(const float *input, std::complex<float> *output)
{
    std::copy(input, input + size(), m_time);
    fftwf_execute_dft_r2c(m_plans->forward, m_time,
                          reinterpret_cast<fftwf_complex *>(m_spectrum));
    std::copy(m_spectrum, m_spectrum + m_bins, output);
}

void RealFft::forwardZeroPadded(const float *input, size_t count, std::complex<float> *output)
{
    const std::complex<float> *spectrum = forwardZeroPadded(input, count);
    std::copy(spectrum, spectrum + m_bins, output);
}

const std::complex<float> *RealFft::forwardZeroPadded(const float *input, size_t count)
{
    const size_t n = std::min(count, size_t(size()));
    std::copy_n(input, n, m_time);
    std::fill(m_time + n, m_time + size(), 0.0f);
    fftwf_execute_dft_r2c(m_plans->forward, m_time,
                          reinterpret_cast<fftwf_complex *>(m_spectrum));
    return m_spectrum;
}

RealFft &RealFft::ofThisThread(int bins)
{
    thread_local std::map<int, std::unique_ptr<RealFft>> transforms;
    std::unique_ptr<RealFft> &entry = transforms[bins];
    if (!entry)
        entry = std::make_unique<RealFft>(bins);
    return *entry;
}

void RealFft::inverse(const std::complex<float> *input, float *output)
{
    // The complex-to-real transform overwrites its input: work on our copy.
    std::copy(input, input + m_bins, m_spectrum);
    fftwf_execute_dft_c2r(m_plans->inverse, reinterpret_cast<fftwf_complex *>(m_spectrum),
                          m_time);
    const float scale = 1.0f / size();
    std::transform(m_time, m_time + size(), output, [scale](float v) { return v * scale; });
}

arma::cx_fvec RealFft::forward(const arma::fvec &x)
{
    if (x.n_elem != static_cast<arma::uword>(size()))
        throw std::invalid_argument("RealFft::forward: input length is not 2 * bins - 2");
    arma::cx_fvec result(m_bins);
    forward(x.memptr(), result.memptr());
    return result;
}

arma::fvec RealFft::inverse(const arma::cx_fvec &half)
{
    if (half.n_elem != static_cast<arma::uword>(m_bins))
        throw std::invalid_argument("RealFft::inverse: input length is not the bin count");
    arma::fvec result(size());
    inverse(half.memptr(), result.memptr());
    return result;
}


namespace {

// Plans of the double-precision inverse, made once per size and kept for the
// life of the process, like those of RealFft.
class InversePlanCache
{
public:
    static InversePlanCache &instance()
    {
        static InversePlanCache cache;
        return cache;
    }

    fftw_plan planFor(int size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fftw_plan &plan = m_plans[size];
        if (!plan) {
            double *time = fftw_alloc_real(size);
            fftw_complex *spectrum = fftw_alloc_complex(size / 2 + 1);
            plan = fftw_plan_dft_c2r_1d(size, spectrum, time, planFlags);
            fftw_free(spectrum);
            fftw_free(time);
            if (!plan)
                throw std::runtime_error("FFTW could not plan a real transform");
        }
        return plan;
    }

private:
    InversePlanCache() { fftw_make_planner_thread_safe(); }
    ~InversePlanCache()
    {
        for (const auto &entry : m_plans)
            fftw_destroy_plan(entry.second);
    }

    std::mutex m_mutex;
    std::map<int, fftw_plan> m_plans;
};

template<typename T>
struct FftwDeleter
{
    void operator()(T *p) const { fftw_free(p); }
};

// The buffers of one thread's double-precision inverse transforms of one
// size, kept for the life of the thread: a FIR design makes two transforms,
// and fresh buffers of this size cost page faults every time.
struct InverseBuffers
{
    std::unique_ptr<fftw_complex, FftwDeleter<fftw_complex>> spectrum;
    std::unique_ptr<double, FftwDeleter<double>> time;
};

InverseBuffers &inverseBuffersOfThisThread(int size)
{
    thread_local std::map<int, InverseBuffers> buffers;
    InverseBuffers &entry = buffers[size];
    if (!entry.spectrum || !entry.time) {
        entry.spectrum.reset(fftw_alloc_complex(size / 2 + 1));
        entry.time.reset(fftw_alloc_real(size));
        if (!entry.spectrum || !entry.time) {
            buffers.erase(size);
            throw std::bad_alloc();
        }
    }
    return entry;
}

} // namespace

arma::vec inverseRealFft(const arma::cx_vec &half)
{
    const int bins = static_cast<int>(half.n_elem);
    if (bins < 2)
        throw std::invalid_argument("inverseRealFft needs at least 2 bins");
    const int size = 2 * bins - 2;
    const fftw_plan plan = InversePlanCache::instance().planFor(size);
    // The complex-to-real transform overwrites its input: work on a copy, in
    // buffers with the alignment the plan was made for.
    InverseBuffers &buffers = inverseBuffersOfThisThread(size);
    std::copy(half.begin(), half.end(), reinterpret_cast<std::complex<double> *>(buffers.spectrum.get()));
    fftw_execute_dft_c2r(plan, buffers.spectrum.get(), buffers.time.get());
    arma::vec result(size, arma::fill::none);
    std::transform(buffers.time.get(), buffers.time.get() + size, result.begin(), [size](double v) { return v / size; });
    return result;
}

}
