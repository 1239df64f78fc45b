// Color DSP stage costs, measured by the perf protocol: 512-frame blocks of deterministic stereo white
// noise at -6 dBFS peak, denormals flushed, 2 s of audio processed before timing, process CPU time,
// median of 5 repetitions. The saturators, tone section and dynamics stage run at the oversampled
// rate, so each block frame stands for one oversampled stereo sample (384 kHz); the loudness matcher
// runs at the base rate (48 kHz). Figures are ns per (oversampled) stereo sample.

#include "modules/color/ColorProcessor.h"
#include "modules/color/DriveCompensation.h"
#include "modules/color/LoudnessMatcher.h"
#include "modules/color/StyleShapers.h"
#include "modules/color/ToneSection.h"
#include "modules/color/TransientShaper.h"
#include "modules/common/HalfBandOversampler.h"

#include "bench/BenchProtocol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace qn::color;
using namespace qn::bench;

constexpr double osRate = 8.0 * sampleRate;

// One style's pair of saturators, wet and dry companion on both channels, parameters set per block
// (the engine's static path) or per sample with a moving drive (its ramping path).
template <typename Shaper>
void saturatorBench (benchmark::State& state, bool ramping)
{
    std::array<Shaper, 2> shapers;

    for (auto& s : shapers)
    {
        s.prepare (osRate);
        s.setParams (0.75f, 0.0f);
    }

    float drive = 0.5f;

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& s = shapers[(size_t) ch];
            auto* x = buffer.getWritePointer (ch);

            for (int i = 0; i < blockSize; ++i)
            {
                if (ramping)
                {
                    drive = drive < 0.9f ? drive + 1.0e-5f : 0.5f;
                    const auto wet = processWithParams (s, x[i], drive, 0.0f);
                    x[i] = wet - 0.5f * processDryWithParams (s, x[i], drive, 0.0f);
                }
                else
                {
                    const auto wet = s.process (x[i]);
                    x[i] = wet - 0.5f * s.processDry (x[i]);
                }
            }
        }
    });
}

// One style's block forms as the engine runs them: 512-sample chunks per channel, settled (processBlock)
// or with the drive moving every sample (processDriveRamp, its coefficients worked out once per chunk for
// both channels), with the dry companion or without it (as while no display measures the saturation),
// channel by channel or, for a style with pair forms, both channels at once (processBlockPair,
// processDriveRampPair) as the engine runs a stereo signal through them. The drive as in the processor
// jobs: 0.5, or moving between 0.4 and 0.6.
template <typename Shaper>
void saturatorBlockBench (benchmark::State& state, bool ramping, bool withDry, bool pair = false)
{
    constexpr int chunk = 512;
    std::array<Shaper, 2> shapers;
    std::vector<double> work ((size_t) std::max (Shaper::workSize (chunk), Shaper::driveRampWorkSize (chunk)));
    std::vector<double> coefficients ((size_t) Shaper::driveRampCoefficientCount (chunk));
    std::vector<float> wet[2], dry[2], drive ((size_t) chunk);

    for (size_t c = 0; c < 2; ++c)
    {
        wet[c].resize ((size_t) chunk);
        dry[c].resize ((size_t) chunk);
        shapers[c].prepare (osRate);
        shapers[c].setParams (0.5f, 0.0f);
    }

    float position = 0.4f;

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < blockSize; start += chunk)
        {
            if (ramping)
            {
                for (auto& d : drive)
                    d = position = position < 0.6f ? position + 1.0e-5f : 0.4f;

                Shaper::driveRampCoefficients (drive.data(), 0.0f, chunk, coefficients.data());
            }

            const float* in[] { buffer.getReadPointer (0) + start, buffer.getReadPointer (1) + start };
            float* wets[] { wet[0].data(), wet[1].data() };
            float* drys[] { withDry ? dry[0].data() : nullptr, withDry ? dry[1].data() : nullptr };

            if constexpr (requires { Shaper::processDriveRampPair; })
            {
                if (pair && ramping)
                    Shaper::processDriveRampPair (shapers.data(), in, wets, drys, chunk, drive.data(), 0.0f, coefficients.data(), work.data());
                else if (pair)
                    Shaper::processBlockPair (shapers.data(), in, wets, drys, chunk, work.data());
            }

            for (size_t ch = 0; ch < 2; ++ch)
            {
                if (! pair && ramping)
                    shapers[ch].processDriveRamp (in[ch], wets[ch], drys[ch], chunk, drive.data(), 0.0f, coefficients.data(), work.data());
                else if (! pair)
                    shapers[ch].processBlock (in[ch], wets[ch], drys[ch], chunk, work.data());

                auto* x = buffer.getWritePointer ((int) ch) + start;

                for (int i = 0; i < chunk; ++i)
                    x[i] = wet[ch][(size_t) i] - (withDry ? 0.5f * dry[ch][(size_t) i] : 0.0f);
            }
        }
    });
}

void toneBench (benchmark::State& state)
{
    std::array<ToneSection, 2> tone;

    for (auto& t : tone)
        t.prepare (osRate);

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& t = tone[(size_t) ch];
            auto* x = buffer.getWritePointer (ch);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto cut = t.processLowCut (x[i], 80.0, 1.0);
                t.setToneAndHighCut (0.4, 12000.0);
                x[i] = t.processPost (cut, 0.4, 1.0);
            }
        }
    });
}

void dynamicsBench (benchmark::State& state, float amount)
{
    TransientShaper dynamics;
    dynamics.prepare (osRate, 2);
    dynamics.setTargets (amount, true);

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto g = dynamics.process (l[i], r[i], l[i], r[i]);
            l[i] *= g;
            r[i] *= g;
        }
    });
}

void matcherBench (benchmark::State& state)
{
    LoudnessMatcher matcher;
    matcher.prepare (sampleRate, 2);
    matcher.setEnabled (true);

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto g = matcher.process (l[i], r[i], 1.5f * l[i], 1.5f * r[i]);
            l[i] *= g;
            r[i] *= g;
        }
    });
}

// The matcher's block form over the same frames, switched off as in the factory chain's off Color.
void matcherBlockBench (benchmark::State& state)
{
    LoudnessMatcher matcher;
    matcher.prepare (sampleRate, 2);
    matcher.setEnabled (false);
    std::array<float, blockSize> wetL {}, wetR {}, gains {};

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        const auto* l = buffer.getReadPointer (0);
        const auto* r = buffer.getReadPointer (1);

        for (int i = 0; i < blockSize; ++i)
        {
            wetL[(size_t) i] = 1.5f * l[i];
            wetR[(size_t) i] = 1.5f * r[i];
        }

        matcher.processBlock (l, r, wetL.data(), wetR.data(), gains.data(), blockSize);
    });
}

// The Tube's compensation gains and rises over a drive ramp, in the engine's 512-frame chunks: the
// drive sweeps 0.4 to 0.6 and back within a second, so some chunks cross a cell of the table.
void compensationBench (benchmark::State& state)
{
    DriveCompensation compensation;
    std::vector<float> sweep ((size_t) osRate);
    std::array<float, blockSize> gains {}, rises {};
    size_t position = 0;

    for (size_t i = 0; i < sweep.size(); ++i)
        sweep[i] = (float) (0.4 + 0.2 * std::abs (2.0 * (double) i / (double) sweep.size() - 1.0));

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < blockSize; start += 512)
            compensation.compensationGains (1, sweep.data() + position + (size_t) start, 0.3f, 512, gains.data() + (size_t) start,
                                            rises.data() + (size_t) start);

        position = position + 2 * blockSize <= sweep.size() ? position + blockSize : 0;
        buffer.getWritePointer (0)[0] += gains[0] + rises[blockSize - 1];
    });
}

// The post steps behind a type of this file's own: the dynamics stage's loop is then built here for
// this job, and the processor jobs run the engine's own build of it, not a copy built with this file's
// flags and inlining (the linker would keep this file's copy for both).
struct OwnPostSteps
{
    ToneSection::PostSteps<2> steps;

    [[gnu::always_inline]] void operator() (int i) noexcept { steps (i); }
};

// What every style runs around its saturator with the stages switched off, as the engine's settled
// chunks do (512 frames): the low cut's state advanced, the dynamics stage following while the tilt at
// tone 0 and the DC blocker step inside its loop, the high cut's state advanced.
void offStagesBench (benchmark::State& state)
{
    constexpr int chunk = 512;
    std::array<ToneSection, 2> tones;

    for (auto& t : tones)
        t.prepare (osRate);

    TransientShaper dynamics;
    dynamics.prepare (osRate, 2);
    dynamics.setTargets (0.0f, false);
    std::array<std::array<float, chunk>, 2> cut {}, wet {};
    std::vector<double> work ((size_t) TransientShaper::workSize (chunk));

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < blockSize; start += chunk)
        {
            const std::array<const float*, 2> in { buffer.getReadPointer (0) + start, buffer.getReadPointer (1) + start };
            const std::array<float*, 2> cuts { cut[0].data(), cut[1].data() };
            ToneSection::processLowCutBlocks (tones.data(), 2, in.data(), cuts.data(), chunk, 20.0, 0.0);

            for (size_t c = 0; c < 2; ++c)
                for (int i = 0; i < chunk; ++i)
                    wet[c][(size_t) i] = 0.8f * cut[c][(size_t) i];

            const std::array<const float*, 4> signals { cut[0].data(), cut[1].data(), wet[0].data(), wet[1].data() };
            const std::array<float*, 2> wets { wet[0].data(), wet[1].data() };
            OwnPostSteps post { ToneSection::PostSteps<2> (tones.data(), wets.data(), chunk, 0.0, 20000.0) };
            dynamics.followBlock (signals, chunk, work.data(), post);
            post.steps.finish();
        }
    });
}

// The engine's 8x oversampling at 48 kHz, up and down, on a block's first 64 frames: 512 oversampled
// stereo samples, so that the figure is per oversampled stereo sample like the stages'. The framework's
// own loop, or ours running its designed filters.
void oversamplerBench (benchmark::State& state, bool ours)
{
    constexpr int hostFrames = blockSize / 8;
    juce::dsp::Oversampling<float> framework (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    framework.initProcessing (hostFrames);
    qn::dsp::HalfBandOversampler halfBand;
    const auto designs = colorOversamplingStages (3, false);
    halfBand.prepare (framework, designs, 2, hostFrames, qn::dsp::HalfBandLatency::integer);

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        if (ours)
        {
            (void) halfBand.processUp (buffer.getArrayOfReadPointers(), hostFrames);
            halfBand.processDown (buffer.getArrayOfWritePointers(), hostFrames);
        }
        else
        {
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (std::size_t) hostFrames);
            framework.processSamplesUp (block);
            framework.processSamplesDown (block);
        }
    });
}

// The whole processor at 48 kHz (8 x), one style, parameters settled or one of them (moving) changing
// between two values every block so that its 20 ms ramp never ends; style -1 leaves every parameter at
// its default. Nobody reads the activity display, as in a session with the editor closed, unless shown:
// then it is read every block, as an open editor keeps it going.
void processorBench (benchmark::State& state, int style, const char* moving = nullptr, float from = 0.0f, float to = 0.0f,
                     bool shown = false)
{
    PluginProcessor processor;
    const auto set = [&processor] (const char* id, float plain)
    {
        auto* parameter = processor.findParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };

    if (style >= 0)
    {
        set ("style", (float) style);
        set ("drive", 0.5f);
    }
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    int block = 0;

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        if (moving != nullptr)
            set (moving, ++block % 2 == 0 ? from : to);

        if (shown)
            (void) processor.readActivity();

        processor.processBlock (buffer, midi);
    });
}

} // namespace

int main (int argc, char** argv)
{
    const Jobs jobs {
        { "floor: memcpy", memcpyFloor },
        { "Preamp wet + dry, static", [] (auto& s) { saturatorBench<PreampShaper> (s, false); } },
        { "Tube wet + dry, static", [] (auto& s) { saturatorBench<TubeShaper> (s, false); } },
        { "Tape wet + dry, static", [] (auto& s) { saturatorBench<TapeShaper> (s, false); } },
        { "Preamp wet + dry, drive ramping", [] (auto& s) { saturatorBench<PreampShaper> (s, true); } },
        { "Tube wet + dry, drive ramping", [] (auto& s) { saturatorBench<TubeShaper> (s, true); } },
        { "Tape wet + dry, drive ramping", [] (auto& s) { saturatorBench<TapeShaper> (s, true); } },
        { "Preamp block, wet only", [] (auto& s) { saturatorBlockBench<PreampShaper> (s, false, false); } },
        { "Tube block, wet only", [] (auto& s) { saturatorBlockBench<TubeShaper> (s, false, false); } },
        { "Tape block, wet only", [] (auto& s) { saturatorBlockBench<TapeShaper> (s, false, false); } },
        { "Preamp block, wet + dry", [] (auto& s) { saturatorBlockBench<PreampShaper> (s, false, true); } },
        { "Tube block, wet + dry", [] (auto& s) { saturatorBlockBench<TubeShaper> (s, false, true); } },
        { "Tape block, wet + dry", [] (auto& s) { saturatorBlockBench<TapeShaper> (s, false, true); } },
        { "Preamp drive ramp, wet only", [] (auto& s) { saturatorBlockBench<PreampShaper> (s, true, false); } },
        { "Tube drive ramp, wet only", [] (auto& s) { saturatorBlockBench<TubeShaper> (s, true, false); } },
        { "Tape drive ramp, wet only", [] (auto& s) { saturatorBlockBench<TapeShaper> (s, true, false); } },
        { "Preamp drive ramp, wet + dry", [] (auto& s) { saturatorBlockBench<PreampShaper> (s, true, true); } },
        { "Tube drive ramp, wet + dry", [] (auto& s) { saturatorBlockBench<TubeShaper> (s, true, true); } },
        { "Tape drive ramp, wet + dry", [] (auto& s) { saturatorBlockBench<TapeShaper> (s, true, true); } },
        { "Tube block pair, wet only", [] (auto& s) { saturatorBlockBench<TubeShaper> (s, false, false, true); } },
        { "Tube block pair, wet + dry", [] (auto& s) { saturatorBlockBench<TubeShaper> (s, false, true, true); } },
        { "Tube drive ramp pair, wet only", [] (auto& s) { saturatorBlockBench<TubeShaper> (s, true, false, true); } },
        { "Tube drive ramp pair, wet + dry", [] (auto& s) { saturatorBlockBench<TubeShaper> (s, true, true, true); } },
        { "Tape block pair, wet only", [] (auto& s) { saturatorBlockBench<TapeShaper> (s, false, false, true); } },
        { "Tape block pair, wet + dry", [] (auto& s) { saturatorBlockBench<TapeShaper> (s, false, true, true); } },
        { "Tape drive ramp pair, wet only", [] (auto& s) { saturatorBlockBench<TapeShaper> (s, true, false, true); } },
        { "Tape drive ramp pair, wet + dry", [] (auto& s) { saturatorBlockBench<TapeShaper> (s, true, true, true); } },
        { "ToneSection: low cut, tilt, high cut", toneBench },
        { "TransientShaper: soften", [] (auto& s) { dynamicsBench (s, -0.6f); } },
        { "TransientShaper: preserve", [] (auto& s) { dynamicsBench (s, 0.6f); } },
        { "LoudnessMatcher (base rate)", matcherBench },
        { "LoudnessMatcher block, off (base rate)", matcherBlockBench },
        { "DriveCompensation: Tube gains and rises, drive ramping", compensationBench },
        { "off stages around the saturator (low cut, dynamics, post)", offStagesBench },
        { "Oversampling 8x up + down, framework's loop", [] (auto& s) { oversamplerBench (s, false); } },
        { "Oversampling 8x up + down, HalfBandOversampler", [] (auto& s) { oversamplerBench (s, true); } },
        { "processor, Preamp, settled", [] (auto& s) { processorBench (s, 0); } },
        { "processor, Preamp, settled, display shown", [] (auto& s) { processorBench (s, 0, nullptr, 0.0f, 0.0f, true); } },
        { "processor, Tube, settled", [] (auto& s) { processorBench (s, 1); } },
        { "processor, Tape, settled", [] (auto& s) { processorBench (s, 2); } },
        { "processor, Preamp, drive ramping", [] (auto& s) { processorBench (s, 0, "drive", 0.4f, 0.6f); } },
        { "processor, Tube, drive ramping", [] (auto& s) { processorBench (s, 1, "drive", 0.4f, 0.6f); } },
        { "processor, Tape, drive ramping", [] (auto& s) { processorBench (s, 2, "drive", 0.4f, 0.6f); } },
        { "processor, Preamp, character ramping", [] (auto& s) { processorBench (s, 0, "character", -0.2f, 0.2f); } },
        { "processor, Preamp, tone ramping", [] (auto& s) { processorBench (s, 0, "tone", -0.2f, 0.2f); } },
        // The chain runs an off module's processBlock as it runs an on one's and only keeps its dry
        // input, so the processor cannot tell: the factory chain's off Color costs this.
        { "processor, defaults (the chain's off Color)", [] (auto& s) { processorBench (s, -1); } },
    };

    // x-realtime is against 384 kHz for the oversampled stages, so the matcher's and the processor's
    // figures (per host stereo sample) read 8x low; their figure / 8 is per oversampled stereo sample.
    (void) runJobs (jobs, argc, argv, osRate);
    return 0;
}
