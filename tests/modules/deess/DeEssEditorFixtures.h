#pragma once

#include "modules/deess/DeEssProcessor.h"
#include "tests/modules/deess/DeEssSignals.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StudioGlassLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace deess::test
{

using qn::plugin::test::GestureLog;
using qn::ui::test::mouseAt;

/** An own-mode de-esser prepared at a rate, with its host-visible parameter events logged. */
struct LoggedDeEss
{
    explicit LoggedDeEss (double rate = 48000.0, int channels = 2)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);

        if (rate > 0.0)
        {
            processor.setRateAndBufferSizeDetails (rate, 512);
            processor.prepareToPlay (rate, 512);
        }

        processor.addListener (&log);
    }

    ~LoggedDeEss() { processor.removeListener (&log); }

    /** A parameter's value as the audio path reads it. */
    float operator() (const juce::String& id) { return processor.rawParameter (id)(); }

    /** Sets a plain value as the host would and forgets the events. */
    void set (const juce::String& id, float value)
    {
        auto* parameter = processor.findParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        log.events.clear();
    }

    /** "b", "v" or "e" and the parameter's index, as the log writes them. */
    juce::String event (const char* kind, const juce::String& id) { return kind + juce::String (processor.findParameter (id)->getParameterIndex()); }

    /** Runs a signal through the processor in blocks of 512. */
    void run (juce::AudioBuffer<float>& signal)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < signal.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                            std::min (512, signal.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
    }

    DeEssProcessor processor;
    GestureLog log;
};

/** A parent that carries the processing-display property, as the chain editor sets it. */
struct DisplayHost : juce::Component
{
    explicit DisplayHost (juce::Component& child, bool enabled = true)
    {
        getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, enabled);
        addAndMakeVisible (child);
    }

    void enable (bool enabled) { getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, enabled); }
};

/** Themes the parts are looked at in. */
inline const qn::ui::Theme aqua = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
inline const qn::ui::Theme amber = qn::ui::makeTheme (qn::ui::ThemeId::amber, false);

} // namespace deess::test
