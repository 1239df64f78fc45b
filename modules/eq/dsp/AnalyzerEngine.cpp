/*
 * A spectrum analyzer that carries audio from the audio thread to a display frame. push() copies
 * each block into a per-tap lock-free FIFO and does nothing until setActive has built the storage
 * and prepare has set ready. process(), called from another thread under engineMutex, drains the
 * FIFOs into rings and runs a windowed FFT every quarter-FFT hop. It smooths per-bin average and
 * peak power in one slot per channel kind, then maps the bins onto display points and publishes a
 * frame under frameMutex for tryFetchFrame. Settings sit behind their own mutex, so they can
 * change while process runs.
 */
#include "modules/eq/dsp/AnalyzerEngine.h"

#include "modules/eq/dsp/EqDisplayAxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::plugin
{

namespace
{
// Profiles 0, 1 and 2 use FFT sizes 4096, 16384 and 32768.
constexpr std::array<int, 3> fftOrders { 12, 14, 15 };
// The lowest power taken to dB, so silence reads -180 dB rather than minus infinity.
constexpr float powerFloor = 1.0e-18f;
// Kinds index a tap's slots; mid and side replace left and right when channelMode is 2.
constexpr int kindLeft = 0, kindRight = 1, kindMid = 2, kindSide = 3;

struct TapList
{
    std::array<int, 2> taps {};
    int count = 0;
};

// Source 0 analyses tap 0, source 2 taps 0 and 1, source 3 tap 2, and any other value tap 1.
TapList tapsForSource (int source) noexcept
{
    switch (source)
    {
        case 0: return { { 0, 0 }, 1 };
        case 2: return { { 0, 1 }, 2 };
        case 3: return { { 2, 0 }, 1 };
        default: return { { 1, 0 }, 1 };
    }
}

// Display tilt in dB per octave; slopeComp values other than 1 to 3 give none.
double tiltDbPerOctave (int slopeComp) noexcept
{
    switch (slopeComp)
    {
        case 1: return 3.0;
        case 2: return 4.5;
        case 3: return 6.0;
        default: return 0.0;
    }
}

double toDb (double power) noexcept
{
    return 10.0 * std::log10 (std::max (power, (double) powerFloor));
}

/** The value a display point shows of a per-bin power array: the highest bin whose centre lies in
    the point's band [lo, hi), or, where no bin falls inside (low frequencies), the two neighbouring
    bins at f interpolated linearly in dB. */
double pointValue (const float* values, int bins, double binHz, double lo, double hi, double f) noexcept
{
    // The band is half-open: below is the largest double under hi, so a bin centred exactly at hi
    // is left out. At 48 kHz with 4096 points (11.72 Hz per bin), lo 20 and hi 25 take bin 2
    // alone, while lo 20 and hi 22 give last 1 < first 2 and fall through to interpolation.
    const auto first = std::clamp ((int) std::ceil (lo / binHz), 0, bins - 1);
    const auto below = std::nextafter (hi, -std::numeric_limits<double>::infinity());
    const auto last = std::clamp ((int) std::floor (below / binHz), 0, bins - 1);

    if (last >= first)
        return (double) *std::max_element (values + first, values + last + 1);

    const auto i0 = std::clamp ((int) std::floor (f / binHz), 0, bins - 1);
    const auto i1 = std::clamp (i0 + 1, 0, bins - 1);

    // Only at the top bin does the clamp make i1 equal i0, and then that bin is returned as it is.
    if (i0 == i1)
        return (double) values[i0];

    // The two bins are mixed in dB and turned back into power, so the display falls smoothly
    // between low bins.
    const auto t = std::clamp (f / binHz - i0, 0.0, 1.0);
    const auto d0 = toDb (values[i0]);
    const auto d1 = toDb (values[i1]);
    return std::pow (10.0, ((d1 - d0) * t + d0) / 10.0);
}
} // namespace

AnalyzerEngine::AnalyzerEngine() = default;
AnalyzerEngine::~AnalyzerEngine() = default;

int AnalyzerEngine::fftSizeForProfile (int profile) noexcept
{
    // Out-of-range profiles clamp, so 7 gives 32768.
    return 1 << fftOrders[(size_t) std::clamp (profile, 0, 2)];
}

//==============================================================================
AnalyzerEngine::Storage::Storage()
{
    // One FFT and a symmetric Hann window per profile, each window zero at both ends.
    for (size_t i = 0; i < fftOrders.size(); ++i)
    {
        ffts[i] = std::make_unique<juce::dsp::FFT> (fftOrders[i]);

        const auto n = 1 << fftOrders[i];
        auto& window = windows[i];
        window.resize ((size_t) n);

        for (int k = 0; k < n; ++k)
            window[(size_t) k] = (1.0f - std::cos (2.0f * juce::MathConstants<float>::pi * (float) k / (float) (n - 1))) / 2.0f;
    }

    // Zeroed here, on the user's thread, so that push() never touches a fresh page on the audio thread.
    for (auto& tap : taps)
    {
        for (auto& data : tap.fifoData)
            data.assign ((size_t) tap.fifo.getTotalSize(), 0.0f);

        for (auto& ring : tap.rings)
            ring.assign ((size_t) ringSize, 0.0f);

        for (auto& slot : tap.slots)
        {
            slot.average.assign ((size_t) maxBins, 0.0f);
            slot.peak.assign ((size_t) maxBins, 0.0f);
        }
    }

    // The in-place real transform uses twice as many floats as its size, hence twice the ring.
    fftBuffer.assign ((size_t) (2 * ringSize), 0.0f);

    for (auto& buffer : readBuffers)
        buffer.assign ((size_t) ringSize, 0.0f);

    combinedAverage.assign ((size_t) maxBins, 0.0f);
    combinedPeak.assign ((size_t) maxBins, 0.0f);
}

// Storage is built once, on the first activation, and only the constructor's allocation is done
// under the lock. Publishing pushTarget with release ordering lets push() see a fully built
// Storage.
void AnalyzerEngine::setActive (bool shouldBeActive)
{
    if (shouldBeActive && pushTarget.load (std::memory_order_acquire) == nullptr)
    {
        const std::scoped_lock lock (engineMutex);

        if (storage == nullptr)
        {
            storage = std::make_unique<Storage>();
            pushTarget.store (storage.get(), std::memory_order_release);
        }
    }

    // Deactivating only clears the flag; the storage and its buffers stay allocated.
    active.store (shouldBeActive, std::memory_order_relaxed);
}

void AnalyzerEngine::prepare (double newSampleRate, int newMaxBlockSize)
{
    const std::scoped_lock lock (engineMutex);

    // A non-finite or non-positive rate becomes 0, which makes process and midSpectrum return at
    // once.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 0.0;
    maxBlockSize = std::max (0, newMaxBlockSize);

    // Resetting FIFOs, rings, counters and slots keeps samples and averages from the old rate out
    // of the new analysis.
    if (storage != nullptr)
    {
        for (auto& tap : storage->taps)
        {
            tap.fifo.reset();
            tap.droppedBlocks.store (0, std::memory_order_relaxed);

            for (auto& ring : tap.rings)
                std::fill (ring.begin(), ring.end(), 0.0f);

            tap.writeIndex = tap.fill = tap.newSamples = 0;

            for (auto& slot : tap.slots)
            {
                std::fill (slot.average.begin(), slot.average.end(), 0.0f);
                std::fill (slot.peak.begin(), slot.peak.end(), 0.0f);
                slot.fftSize = 0;
                slot.hasData = slot.initialised = false;
            }
        }
    }

    droppedStepCount.store (0, std::memory_order_relaxed);
    // The empty frame goes out before ready is set, so a reader never gets a frame from before the
    // prepare.
    publishEmptyFrame();
    ready.store (true, std::memory_order_release);
}

void AnalyzerEngine::publishEmptyFrame()
{
    const std::scoped_lock lock (frameMutex);
    published = AnalyzerFrame {};
    frameAvailable = false;
    sequenceCounter = 0;
}

//==============================================================================
void AnalyzerEngine::push (int tapIndex, const float* const* channels, int numChannels, int numSamples) noexcept
{
    // Until both flags are set, blocks are discarded without being counted as dropped.
    if (! active.load (std::memory_order_relaxed) || ! ready.load (std::memory_order_acquire))
        return;

    auto* store = pushTarget.load (std::memory_order_acquire);

    if (store == nullptr || tapIndex < 0 || tapIndex >= numTaps || numSamples <= 0)
        return;

    auto& tap = store->taps[(size_t) tapIndex];

    // A block that does not fit whole is dropped whole and counted, never written in part.
    if (tap.fifo.getFreeSpace() < numSamples)
    {
        tap.droppedBlocks.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    int start1, size1, start2, size2;
    tap.fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    // Both channels are always written; a missing channel array or a mono input fills the absent
    // channel with zeros.
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* source = (channels != nullptr && ch < numChannels) ? channels[ch] : nullptr;
        auto* dest = tap.fifoData[(size_t) ch].data();

        if (source != nullptr)
        {
            std::copy (source, source + size1, dest + start1);
            std::copy (source + size1, source + size1 + size2, dest + start2);
        }
        else
        {
            std::fill (dest + start1, dest + start1 + size1, 0.0f);
            std::fill (dest + start2, dest + start2 + size2, 0.0f);
        }
    }

    tap.fifo.finishedWrite (size1 + size2);
}

// Returns 0 for a tap that does not exist or before any storage exists.
std::int64_t AnalyzerEngine::droppedBlocks (int tapIndex) const noexcept
{
    const auto* store = pushTarget.load (std::memory_order_acquire);

    if (store == nullptr || tapIndex < 0 || tapIndex >= numTaps)
        return 0;

    return store->taps[(size_t) tapIndex].droppedBlocks.load (std::memory_order_relaxed);
}

//==============================================================================
void AnalyzerEngine::setSettings (const AnalyzerSettings& newSettings)
{
    // The settings are clamped before the lock is taken, so the critical section is only the copy.
    const auto legal = newSettings.clamped();
    const std::scoped_lock lock (settingsMutex);
    currentSettings = legal;
}

AnalyzerSettings AnalyzerEngine::settings() const
{
    const std::scoped_lock lock (settingsMutex);
    return currentSettings;
}

// Returns false from each prepare until process publishes a frame, and leaves out unchanged.
bool AnalyzerEngine::tryFetchFrame (AnalyzerFrame& out) const
{
    const std::scoped_lock lock (frameMutex);

    if (! frameAvailable)
        return false;

    out = published;
    return true;
}

//==============================================================================
void AnalyzerEngine::drain (Tap& tap) noexcept
{
    // At most one ring's worth is drained per call; anything beyond stays in the FIFO for the next
    // call.
    const auto n = std::min (tap.fifo.getNumReady(), ringSize);

    if (n <= 0)
        return;

    int start1, size1, start2, size2;
    tap.fifo.prepareToRead (n, start1, size1, start2, size2);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* source = tap.fifoData[(size_t) ch].data();
        auto& ring = tap.rings[(size_t) ch];
        auto w = tap.writeIndex;

        const auto copy = [&] (int start, int size)
        {
            for (int i = 0; i < size; ++i)
            {
                // One non-finite sample would otherwise stick in the averages until the next prepare.
                const auto x = source[start + i];
                ring[(size_t) w] = std::isfinite (x) ? x : 0.0f;
                w = (w + 1) % ringSize;
            }
        };

        copy (start1, size1);
        copy (start2, size2);
    }

    tap.fifo.finishedRead (size1 + size2);
    // Both channels advanced w by n, so the shared write index moves by n too. fill saturates at
    // the ring size, and newSamples is capped at 40,000,000 so it cannot overflow.
    tap.writeIndex = (tap.writeIndex + n) % ringSize;
    tap.fill = std::min (tap.fill + n, ringSize);
    tap.newSamples = std::min (tap.newSamples + n, 40000000);
}

// Copies the newest numSamples in time order, ending at writeIndex, and may wrap. With writeIndex
// 100 and 4096 samples, it takes the last 3996 of the ring, then the first 100.
void AnalyzerEngine::readLatest (const Tap& tap, int channel, int numSamples, float* dest) const noexcept
{
    const auto& ring = tap.rings[(size_t) channel];
    const auto start = (tap.writeIndex - numSamples + ringSize) % ringSize;
    const auto firstPart = std::min (numSamples, ringSize - start);

    std::copy (ring.begin() + start, ring.begin() + start + firstPart, dest);
    std::copy (ring.begin(), ring.begin() + (numSamples - firstPart), dest + firstPart);
}

// Draining happens even while frozen, so the FIFOs keep emptying and push() does not start
// dropping blocks.
void AnalyzerEngine::process (int maxSteps)
{
    const std::scoped_lock lock (engineMutex);

    if (sampleRate <= 0.0 || storage == nullptr)
        return;

    auto& store = *storage;
    const auto s = settings();

    for (auto& tap : store.taps)
        drain (tap);

    if (s.frozen)
        return;

    const auto fftIndex = std::clamp (s.profile, 0, 2);
    const auto n = fftSizeForProfile (fftIndex);
    const auto hop = n / 4;
    const auto hopSeconds = hop / sampleRate;
    // The rise time constant is at most 10 ms. At 48 kHz with 4096 points, a hop is 21.3 ms, so
    // rise is 1 − e^(−2.13) ≈ 0.88 of the gap per hop.
    const auto riseCoefficient = (float) (1.0 - std::exp (-hopSeconds / std::min (s.avgSeconds, 0.01)));
    // The average falls by rangeDb over 3.6 averaging times. With rangeDb 90 and avgSeconds 1,
    // each 21.3 ms hop lowers it by 0.53 dB, a gain of about 0.884.
    const auto fallDb = s.rangeDb * hopSeconds / (3.6 * s.avgSeconds);
    const auto fallGain = (float) std::pow (10.0, -fallDb / 10.0);

    const auto kinds = s.channelMode == 2 ? std::array<int, 2> { kindMid, kindSide }
                                          : std::array<int, 2> { kindLeft, kindRight };
    const auto selected = tapsForSource (s.source);

    // The step budget is shared by all selected taps, and each step analyses both kinds.
    auto budget = maxSteps;
    auto anyStep = false;

    for (int j = 0; j < selected.count; ++j)
    {
        auto& tap = store.taps[(size_t) selected.taps[(size_t) j]];

        if (tap.newSamples < hop)
            continue;

        auto steps = 0;

        while (budget > 0 && tap.newSamples >= hop)
        {
            // Until the ring holds a full FFT's worth, hops are used up without analysis.
            if (tap.fill >= n)
            {
                for (const auto kind : kinds)
                    analyzeHop (store, tap, kind, fftIndex, riseCoefficient, fallGain);

                ++steps;
                --budget;
            }

            tap.newSamples -= hop;
        }

        // When the budget runs out with hops still pending, the backlog is counted as dropped and
        // cut below one hop, so the next call analyses recent audio instead of lagging behind. A
        // tap that got no step at all keeps its backlog.
        if (steps > 0 && tap.newSamples >= hop)
        {
            droppedStepCount.fetch_add (tap.newSamples / hop, std::memory_order_relaxed);
            tap.newSamples %= hop;
        }

        anyStep = anyStep || steps > 0;
    }

    // Nothing is published on a call with no analysis step, so readers keep the previous frame.
    if (anyStep)
        publishFrame (store);
}

void AnalyzerEngine::analyzeHop (Storage& store, Tap& tap, int kind, int fftIndex, float riseCoefficient, float fallGain) noexcept
{
    const auto n = 1 << fftOrders[(size_t) fftIndex];
    const auto& window = store.windows[(size_t) fftIndex];
    auto* left = store.readBuffers[0].data();
    auto* right = store.readBuffers[1].data();
    auto* data = store.fftBuffer.data();

    readLatest (tap, 0, n, left);
    readLatest (tap, 1, n, right);

    for (int i = 0; i < n; ++i)
    {
        // Mid and side are (L+R)/2 and (L−R)/2.
        const auto x = kind == kindLeft    ? left[i]
                       : kind == kindRight ? right[i]
                       : kind == kindMid   ? (left[i] + right[i]) / 2.0f
                                           : (left[i] - right[i]) / 2.0f;
        data[i] = x * window[(size_t) i];
    }

    // The upper half is cleared before the in-place transform; true asks JUCE for the non-negative
    // frequencies only.
    std::fill (data + n, data + 2 * n, 0.0f);
    store.ffts[(size_t) fftIndex]->performRealOnlyForwardTransform (data, true);

    auto& slot = tap.slots[(size_t) kind];

    // Bins of another FFT size stand for other frequencies: a profile change starts the slot afresh.
    if (slot.fftSize != n)
        slot.initialised = false;

    // 2/n gives one-sided amplitude and a further 2 makes up for the Hann window's 0.5 gain, so a
    // full-scale sine reads about 1, or 0 dB.
    const auto scale = 4.0f / (float) n;

    for (int k = 0; k <= n / 2; ++k)
    {
        const auto magnitude = std::hypot (data[2 * k], data[2 * k + 1]) * scale;
        // Squaring a magnitude floored at 1e-9 gives power of at least 1e-18, the same as
        // powerFloor.
        const auto p = std::max (magnitude, 1.0e-9f) * std::max (magnitude, 1.0e-9f);
        auto& average = slot.average[(size_t) k];
        auto& peak = slot.peak[(size_t) k];

        // A fresh slot starts both curves at the current power instead of rising from zero.
        if (! slot.initialised)
        {
            average = peak = p;
            continue;
        }

        // Rises are exponential and falls multiply by fallGain each hop, but never go below the
        // current power or the floor.
        if (p > average)
            average += (p - average) * riseCoefficient;
        else
            average = std::max (std::max (average, powerFloor) * fallGain, p);

        // The peak never decays; only prepare or a new FFT size resets it.
        peak = std::max (peak, p);
    }

    slot.fftSize = n;
    slot.hasData = slot.initialised = true;
}

void AnalyzerEngine::publishFrame (Storage& store)
{
    const auto s = settings();
    TraceSources sources {};
    const auto traceCount = chooseTraces (store, s, sources);

    // When no chosen trace has data yet, the previous frame stays published.
    if (std::none_of (sources.begin(), sources.begin() + traceCount, [] (const TraceSource& t) { return t.slot->hasData; }))
        return;

    PointArray hz {};
    PointArray tiltDb {};
    placePoints (s, hz, tiltDb);

    for (int t = 0; t < traceCount; ++t)
        drawTrace (store, t, sources[(size_t) t], hz, tiltDb);

    sendFrame (s, traceCount);
}

/** The traces of the selected taps into the staging frame, with where each one's curves come from; their number. */
int AnalyzerEngine::chooseTraces (const Storage& store, const AnalyzerSettings& s, TraceSources& sources)
{
    // Mode 0 gives one trace per tap, with left as its slot and right as the partner to average
    // in. The other modes give two traces per tap (channel 0 and 1), as far as maxTraces allows.
    const auto selected = tapsForSource (s.source);
    const auto combined = s.channelMode == 0;
    const auto kinds = s.channelMode == 2 ? std::array<int, 2> { kindMid, kindSide }
                                          : std::array<int, 2> { kindLeft, kindRight };
    auto traceCount = 0;

    for (int j = 0; j < selected.count && traceCount < AnalyzerFrame::maxTraces; ++j)
    {
        const auto tapIndex = selected.taps[(size_t) j];
        const auto& tap = store.taps[(size_t) tapIndex];

        if (combined)
        {
            staging.traces[(size_t) traceCount] = { tapIndex, 0 };
            sources[(size_t) traceCount++] = { &tap.slots[kindLeft], &tap.slots[kindRight] };
            continue;
        }

        staging.traces[(size_t) traceCount] = { tapIndex, 0 };
        sources[(size_t) traceCount++] = { &tap.slots[(size_t) kinds[0]], nullptr };

        if (traceCount < AnalyzerFrame::maxTraces)
        {
            staging.traces[(size_t) traceCount] = { tapIndex, 1 };
            sources[(size_t) traceCount++] = { &tap.slots[(size_t) kinds[1]], nullptr };
        }
    }

    return traceCount;
}

/** The display points' frequencies (also into the staging frame) and the tilt in dB at each. */
void AnalyzerEngine::placePoints (const AnalyzerSettings& s, PointArray& hz, PointArray& tiltDb)
{
    constexpr auto numPoints = AnalyzerFrame::numPoints;
    const auto tilt = tiltDbPerOctave (s.slopeComp);

    for (int i = 0; i < numPoints; ++i)
    {
        // Points are evenly spaced in display position from 0 to 1, and the axis function maps
        // each to a frequency for this rate.
        hz[(size_t) i] = eqDisplayFrequencyAt (i / (double) (numPoints - 1), sampleRate);
        // Tilt pivots at 1 kHz: at 4.5 dB per octave, 4 kHz gains 9 dB and 250 Hz loses 9 dB.
        // Frequencies under 1 Hz are taken as 1.
        tiltDb[(size_t) i] = (std::log2 (std::max (1.0, hz[(size_t) i])) - std::log2 (1000.0)) * tilt;
        staging.frequencies[(size_t) i] = (float) hz[(size_t) i];
    }
}

/** One trace's average and peak curves at the display points, in dB with the tilt. */
void AnalyzerEngine::drawTrace (Storage& store, int trace, const TraceSource& source, const PointArray& hz, const PointArray& tiltDb)
{
    constexpr auto numPoints = AnalyzerFrame::numPoints;
    auto& averageDb = staging.averageDb[(size_t) trace];
    auto& peakDb = staging.peakDb[(size_t) trace];

    // A slot with no data draws flat at -180 dB plus tilt.
    if (! source.slot->hasData)
    {
        for (int i = 0; i < numPoints; ++i)
            averageDb[(size_t) i] = peakDb[(size_t) i] = (float) (toDb (0.0) + tiltDb[(size_t) i]);

        return;
    }

    const auto n = source.slot->fftSize;
    const auto bins = n / 2 + 1;
    const auto binHz = sampleRate / n;
    const float* average = source.slot->average.data();
    const float* peak = source.slot->peak.data();

    // Left and right are averaged in power, and only when both have data at the same FFT size;
    // otherwise the slot is drawn alone.
    if (source.partner != nullptr && source.partner->hasData && source.partner->fftSize == n)
    {
        for (int k = 0; k < bins; ++k)
        {
            store.combinedAverage[(size_t) k] = (average[k] + source.partner->average[(size_t) k]) / 2.0f;
            store.combinedPeak[(size_t) k] = (peak[k] + source.partner->peak[(size_t) k]) / 2.0f;
        }

        average = store.combinedAverage.data();
        peak = store.combinedPeak.data();
    }

    for (int i = 0; i < numPoints; ++i)
    {
        const auto f = hz[(size_t) i];
        // A point's band reaches to the geometric means with its neighbours. The end points have
        // no outer half, so their bands are narrower.
        const auto lo = i == 0 ? f : std::sqrt (hz[(size_t) i - 1] * f);
        const auto hi = i == numPoints - 1 ? f : std::sqrt (f * hz[(size_t) i + 1]);

        averageDb[(size_t) i] = (float) (toDb (pointValue (average, bins, binHz, lo, hi, f)) + tiltDb[(size_t) i]);
        peakDb[(size_t) i] = (float) (toDb (pointValue (peak, bins, binHz, lo, hi, f)) + tiltDb[(size_t) i]);
    }
}

/** Completes the staging frame and makes it the published one. */
void AnalyzerEngine::sendFrame (const AnalyzerSettings& s, int traceCount)
{
    // Staging is touched only inside process, under engineMutex, so it can be built without
    // frameMutex. Only the sequence number and the copy need that lock.
    staging.sampleRate = sampleRate;
    staging.settings = s;
    staging.traceCount = traceCount;

    const std::scoped_lock lock (frameMutex);
    staging.sequence = ++sequenceCounter;
    published = staging;
    frameAvailable = true;
}

// Takes one immediate mid spectrum of tap 0 with the first profile's window and FFT, without
// smoothing. It shares the scratch buffers with process, which is why it holds engineMutex.
bool AnalyzerEngine::midSpectrum (double* power, double* frequency, int& count)
{
    const std::scoped_lock lock (engineMutex);
    count = 0;

    // It returns false with count 0 until tap 0's ring holds midSpectrumSize samples, a valid rate
    // and both output arrays are present.
    if (sampleRate <= 0.0 || power == nullptr || frequency == nullptr || storage == nullptr
        || storage->taps[0].fill < midSpectrumSize)
        return false;

    auto& store = *storage;
    auto* left = store.readBuffers[0].data();
    auto* right = store.readBuffers[1].data();
    auto* data = store.fftBuffer.data();
    const auto& window = store.windows[0];

    readLatest (store.taps[0], 0, midSpectrumSize, left);
    readLatest (store.taps[0], 1, midSpectrumSize, right);

    for (int i = 0; i < midSpectrumSize; ++i)
        data[i] = (left[i] + right[i]) / 2.0f * window[(size_t) i];

    std::fill (data + midSpectrumSize, data + 2 * midSpectrumSize, 0.0f);
    store.ffts[0]->performRealOnlyForwardTransform (data, true);

    for (int k = 0; k < midSpectrumBins; ++k)
    {
        // The same 4/n scale and 1e-9 floor as analyzeHop, so both give the same power for the
        // same signal.
        const auto magnitude = std::max (std::hypot ((double) data[2 * k], (double) data[2 * k + 1]) * 4.0 / midSpectrumSize, 1.0e-9);
        power[k] = magnitude * magnitude;
        frequency[k] = k * sampleRate / midSpectrumSize;
    }

    count = midSpectrumBins;
    return true;
}

} // namespace qn::plugin
