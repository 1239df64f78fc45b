#pragma once

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "tests/modules/eq/dsp/EqTestSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace qn::plugin::test
{

/** Sets a parameter to a plain value as an editor would, notifying the host. */
inline void setPlain (QuarnelEqAudioProcessor& eq, const juce::String& id, float value)
{
    auto* parameter = eq.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Auto-gain on and band 0 a +12 dB bell of fixed Q at its default 1 kHz, so that a 1 kHz tone is boosted. */
inline void boostWithAutoGain (QuarnelEqAudioProcessor& eq)
{
    setPlain (eq, "auto_gain", 1.0f);
    setPlain (eq, "b00_active", 1.0f);
    setPlain (eq, "b00_gain", 12.0f);
    setPlain (eq, "b00_prop_q", 0.0f);
}

/** A parameter's value as the audio path reads it. */
inline float readPlain (QuarnelEqAudioProcessor& eq, const juce::String& id)
{
    return eq.rawParameter (id)();
}

/** Every host-visible parameter event, as "b" (gesture begin), "v" (value) or "e" (gesture end) and its index. */
struct GestureLog final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ("v" + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ("b" + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ("e" + juce::String (index)); }

    /** True when every value change sits alone inside its own begin and end. */
    [[nodiscard]] bool everyWriteIsOneGesture() const
    {
        if (events.size() % 3 != 0)
            return false;

        for (size_t i = 0; i < events.size(); i += 3)
        {
            const auto index = events[i].substring (1);

            if (events[i] != "b" + index || events[i + 1] != "v" + index || events[i + 2] != "e" + index)
                return false;
        }

        return true;
    }

    std::vector<juce::String> events;
};

using Values = std::map<juce::String, float>;

/** An own-mode EQ whose host-visible parameter events are logged. */
struct LoggedEq
{
    LoggedEq() { eq.addListener (&log); }
    ~LoggedEq() { eq.removeListener (&log); }

    /** Sets values outside any edit and forgets them for undo. */
    void set (const Values& values)
    {
        for (const auto& [key, value] : values)
            setPlain (eq, key, value);

        eq.flushParameterState();
        eq.undoManager()->clearUndoHistory();
        log.events.clear();
    }

    [[nodiscard]] std::vector<float> allValues() const
    {
        std::vector<float> values;

        for (auto* p : eq.getParameters())
            values.push_back (p->getValue());

        return values;
    }

    float operator() (const juce::String& parameterId) { return readPlain (eq, parameterId); }

    QuarnelEqAudioProcessor eq;
    GestureLog log;
};

/** Runs a stereo sine through the prepared processor in blocks and returns channel 0 of the output. */
inline std::vector<double> renderSine (QuarnelEqAudioProcessor& eq, double freqHz, double amplitude, int length, int blockSize = 512)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> out;
    out.reserve ((size_t) length);

    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min (blockSize, length - start);
        block.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * pi * freqHz * (start + i) / 48000.0));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        eq.processBlock (block, midi);

        for (int i = 0; i < n; ++i)
            out.push_back (block.getSample (0, i));
    }

    return out;
}

} // namespace qn::plugin::test
