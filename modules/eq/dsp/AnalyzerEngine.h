#pragma once

#include "modules/eq/AnalyzerSettings.h"
#include "modules/eq/dsp/AnalyzerFrame.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qn::plugin
{

/** Turns the EQ's audio into spectrum curves for the analyzer view and into the input's power
    spectrum for the spectrum-weighted auto-gain.

    The audio thread only copies blocks into one lock-free FIFO per tap (0 input, 1 output, 2 delta);
    all analysis runs on the message thread through process(), which publishes an AnalyzerFrame.
    Windowed FFTs of 4096, 16384 or 32768 points advance by a quarter of their size; the average
    curves rise within about 10 ms and fall linearly in dB, the peak curves hold until the next prepare.

    The FIFOs, rings, spectra and FFTs (some 6 MB) are made by the first setActive (true), on the thread
    of the first user, and kept until the engine goes: most instances never show an analyzer, and a
    prepare should not pay for one. Until then push() drops its blocks.

    prepare() may run on a host thread: it is serialised with process(), midSpectrum() and the first
    setActive (true), but must not overlap push() (a host never prepares while it processes).
*/
class AnalyzerEngine final
{
public:
    static constexpr int numTaps = 3;
    static constexpr int fifoCapacity = 131072;
    static constexpr int ringSize = 32768;
    static constexpr int maxBins = ringSize / 2 + 1;
    static constexpr int midSpectrumSize = 4096;
    static constexpr int midSpectrumBins = midSpectrumSize / 2 + 1;

    AnalyzerEngine();
    ~AnalyzerEngine();

    /** FFT size in points of a profile (0, 1 or 2; others clamped). */
    [[nodiscard]] static int fftSizeForProfile (int profile) noexcept;

    //==============================================================================
    /** Clears the taps, rings, spectra and counters (once they exist) and publishes the empty frame.
        Nothing is analysed while sampleRate is not positive. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Blocks are pushed only while the analyzer is active (while someone shows or uses it). The first
        activation makes the buffers, so it allocates: never call it on the audio thread. */
    void setActive (bool shouldBeActive);
    [[nodiscard]] bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }

    /** Whether the buffers have been made (by the first activation). */
    [[nodiscard]] bool hasBuffers() const noexcept { return pushTarget.load (std::memory_order_acquire) != nullptr; }

    /** Audio thread: copies up to two channels of a block into a tap's FIFO. A block that does not
        fit is dropped whole and counted; a missing second channel is pushed as silence. */
    void push (int tap, const float* const* channels, int numChannels, int numSamples) noexcept;

    //==============================================================================
    /** Stores the settings, clamped to their legal values (AnalyzerSettings::clamped). */
    void setSettings (const AnalyzerSettings& newSettings);
    [[nodiscard]] AnalyzerSettings settings() const;

    /** Message thread: drains the FIFOs, runs at most maxSteps due analysis steps and publishes a
        frame when anything was analysed. A tap that falls further behind drops its backlog. */
    void process (int maxSteps);

    /** Copies the latest frame; false while nothing has been published since prepare. */
    [[nodiscard]] bool tryFetchFrame (AnalyzerFrame& out) const;

    /** The power spectrum of the input's mid signal over its latest 4096 samples: power[k] and
        frequency[k] (Hz) for k = 0 … 2048, count = 2049. False (count 0) before 4096 samples arrived
        or while there is no sample rate. Both arrays must hold midSpectrumBins values. */
    bool midSpectrum (double* power, double* frequency, int& count);

    //==============================================================================
    /** Blocks dropped by a tap because its FIFO was full. */
    [[nodiscard]] std::int64_t droppedBlocks (int tap) const noexcept;

    /** Analysis steps skipped because the message thread fell behind. */
    [[nodiscard]] std::int64_t droppedSteps() const noexcept { return droppedStepCount.load (std::memory_order_relaxed); }

private:
    struct SpectrumSlot
    {
        std::vector<float> average, peak;
        int fftSize = 0;
        bool hasData = false;
        bool initialised = false;
    };

    struct Tap
    {
        juce::AbstractFifo fifo { fifoCapacity + 1 };
        std::array<std::vector<float>, 2> fifoData;
        std::atomic<std::int64_t> droppedBlocks { 0 };

        std::array<std::vector<float>, 2> rings;
        int writeIndex = 0;
        int fill = 0;
        int newSamples = 0;

        /** 0 left, 1 right, 2 mid, 3 side. */
        std::array<SpectrumSlot, 4> slots;
    };

    /** Everything the analysis reads and writes, made on first use. */
    struct Storage
    {
        Storage();

        std::array<std::unique_ptr<juce::dsp::FFT>, 3> ffts;
        std::array<std::vector<float>, 3> windows;
        std::array<Tap, numTaps> taps;
        std::vector<float> fftBuffer;
        std::array<std::vector<float>, 2> readBuffers;
        std::vector<float> combinedAverage, combinedPeak;
    };

    void drain (Tap& tap) noexcept;
    void readLatest (const Tap& tap, int channel, int numSamples, float* dest) const noexcept;
    void analyzeHop (Storage& store, Tap& tap, int kind, int fftIndex, float riseCoefficient, float fallGain) noexcept;
    void publishFrame (Storage& store);

    /** Where a trace's curves come from: one spectrum, or the mean of two for a combined trace. */
    struct TraceSource
    {
        const SpectrumSlot* slot = nullptr;
        const SpectrumSlot* partner = nullptr;
    };

    using TraceSources = std::array<TraceSource, AnalyzerFrame::maxTraces>;
    using PointArray = std::array<double, AnalyzerFrame::numPoints>;

    // The steps of publishFrame.
    int chooseTraces (const Storage& store, const AnalyzerSettings& s, TraceSources& sources);
    void placePoints (const AnalyzerSettings& s, PointArray& hz, PointArray& tiltDb);
    void drawTrace (Storage& store, int trace, const TraceSource& source, const PointArray& hz, const PointArray& tiltDb);
    void sendFrame (const AnalyzerSettings& s, int traceCount);
    void publishEmptyFrame();

    std::mutex engineMutex;
    double sampleRate = 0.0;
    int maxBlockSize = 0;
    std::atomic<bool> ready { false };
    std::atomic<bool> active { false };

    // Made under engineMutex and published to push() with release/acquire; freed only with the engine,
    // so the audio thread never sees it go.
    std::unique_ptr<Storage> storage;
    std::atomic<Storage*> pushTarget { nullptr };

    mutable std::mutex settingsMutex;
    AnalyzerSettings currentSettings;

    mutable std::mutex frameMutex;
    AnalyzerFrame published;
    bool frameAvailable = false;
    std::int64_t sequenceCounter = 0;
    std::atomic<std::int64_t> droppedStepCount { 0 };

    AnalyzerFrame staging;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerEngine)
};

} // namespace qn::plugin
