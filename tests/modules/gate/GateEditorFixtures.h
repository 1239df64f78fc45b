#pragma once

#include "modules/gate/GateProcessor.h"
#include "ui/Theme.h"
#include "tests/modules/eq/EqWidgetFixtures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace gate::test
{

using qn::ui::test::mouseAt;

/** Counts what one parameter tells its listeners: gesture begins and ends and value changes. */
struct GestureLog final : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, values = 0;
};

inline void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

inline float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

/** Prepares a gate processor as a host would: 48 kHz, blocks of up to 1600 samples (one 30 Hz tick). */
inline void prepare (juce::AudioProcessor& processor, int channels = 2)
{
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = layout.inputBuses[0];
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (48000.0, 1600);
    processor.prepareToPlay (48000.0, 1600);
}

/** Runs `samples` of a 440 Hz sine of the given peak through the processor, in blocks of 1600. */
inline void feedTone (juce::AudioProcessor& processor, int samples, float peak)
{
    static double phase = 0.0;
    juce::MidiBuffer midi;

    while (samples > 0)
    {
        const auto n = juce::jmin (samples, 1600);
        juce::AudioBuffer<float> block (juce::jmax (2, processor.getTotalNumInputChannels()), n);

        for (int i = 0; i < n; ++i)
        {
            const auto v = peak * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;

            for (int c = 0; c < block.getNumChannels(); ++c)
                block.setSample (c, i, v);
        }

        processor.processBlock (block, midi);
        samples -= n;
    }
}

/** A millisecond clock the test moves by hand. */
struct ManualClock
{
    juce::uint32 now = 10000;
    std::function<juce::uint32()> millis() { return [this] { return now; }; }
    std::function<double()> hiRes() { return [this] { return (double) now; }; }
};

/** One live display over a prepared gate processor, on a hand clock, ticked by hand as at 30 Hz. */
template <typename Display>
struct DisplayRig
{
    DisplayRig (int width, int height, int channels = 2)
    {
        prepare (processor, channels);
        display = std::make_unique<Display> (processor, theme);
        display->stopTimer();
        display->clock = clock.millis();
        display->setBounds (0, 0, width, height);
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            clock.now += 33;
            display->timerCallback();
        }
    }

    /** One tick's worth of tone, then the tick. */
    void playTick (float peak)
    {
        feedTone (processor, 1600, peak);
        tick();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.findParameter (id); }

    GateProcessor processor;
    qn::ui::Theme theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
    ManualClock clock;
    std::unique_ptr<Display> display;
};

} // namespace gate::test
