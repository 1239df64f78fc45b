#pragma once

#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn::comp::test
{

/** A standalone compressor, prepared at 48 kHz, that renders blocks of a constant level or a tone so
    that its published meters and history hold known values. */
struct CompRig
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 480;

    /** Registered in the compressor's instance directory when asked, as a host's instance is. */
    explicit CompRig (bool registered = false) : comp (registered)
    {
        comp.setRateAndBufferSizeDetails (rate, block);
        comp.prepareToPlay (rate, block);
    }

    void set (const juce::String& id, float plain)
    {
        auto* parameter = comp.findParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** Blocks of a sine of the given peak amplitude (a peak of 0 renders silence). */
    void renderTone (float peak, int blocks, int blockSize = block, double hz = 1000.0)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (phase + i) / rate);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }

            phase += blockSize;
            comp.processBlock (buffer, midi);
        }
    }

    /** Blocks of one constant sample value: the block's peak is exactly that value. */
    void renderConstant (float value, int blocks, int blockSize = block)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, blockSize);
            comp.processBlock (buffer, midi);
        }
    }

    QuarnelCompAudioProcessor comp;
    qn::ui::Theme theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
    juce::int64 phase = 0;
};

/** Counts a parameter's gesture starts and ends. */
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0;
    int ends = 0;
};

/** Where the level history draws a level in its plot: -60 dB at the bottom to 0 dB at the top; the gain
    reduction hangs from the top, 24 dB reaching the bottom. */
struct HistoryScale
{
    juce::Rectangle<float> plot;

    [[nodiscard]] float levelY (float db) const { return plot.getBottom() - juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f) * plot.getHeight(); }
    [[nodiscard]] float reductionY (float db) const { return plot.getY() + juce::jlimit (0.0f, 1.0f, db / 24.0f) * plot.getHeight(); }
};

inline float plainValue (QuarnelCompAudioProcessor& comp, const juce::String& id)
{
    return comp.rawParameter (id)();
}

} // namespace qn::comp::test

namespace qn::comp::ui
{
// The widget tests live beside the widgets' namespace and share the rig.
using qn::comp::test::CompRig;
using qn::comp::test::GestureCounter;
using qn::comp::test::HistoryScale;
using qn::comp::test::plainValue;
} // namespace qn::comp::ui
