#pragma once

#include "modules/limit/LimitEditor.h"
#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace qn::limit::ui::test
{

/** Points HOME at a fresh temporary folder for the test's lifetime, so that the editors' preference
    files land there; each test runs in its own process. The folder's name is unique, not only unused:
    two processes checking the same free name at once would share it, and the first to finish would
    delete the other's preferences. */
struct TemporaryHome
{
    TemporaryHome()
        : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""),
          folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qn-limit-home-" + juce::Uuid().toString(), "", false))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    [[nodiscard]] juce::File quarnelFolder() const { return folder.getChildFile (".config").getChildFile ("Quarnel"); }
    [[nodiscard]] juce::File prefsFile() const { return quarnelFolder().getChildFile ("limit.xml"); }

    /** Writes limit.xml with the given values, as an earlier session would have. */
    void store (const juce::StringPairArray& values) const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "test";
        juce::PropertiesFile file (prefsFile(), options);

        for (const auto& key : values.getAllKeys())
            file.setValue (key, values[key]);

        ASSERT_TRUE (file.save());
    }

    juce::String previous;
    juce::File folder;
};

inline void setPlain (QuarnelLimitAudioProcessor& limiter, const juce::String& id, float value)
{
    auto* parameter = limiter.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float plain (QuarnelLimitAudioProcessor& limiter, const juce::String& id)
{
    return limiter.rawParameter (id)();
}

/** A limiter on its own parameters whose host events are logged. */
struct LoggedLimiter
{
    explicit LoggedLimiter (bool registered = false) : limiter (registered) { limiter.addListener (&log); }
    ~LoggedLimiter() { limiter.removeListener (&log); }

    /** Gesture begins ('b') or ends ('e') on one parameter. */
    [[nodiscard]] int count (char kind, const juce::String& id)
    {
        const auto wanted = juce::String::charToString (kind) + juce::String (limiter.findParameter (id)->getParameterIndex());
        return (int) std::count (log.events.begin(), log.events.end(), wanted);
    }

    QuarnelLimitAudioProcessor limiter;
    qn::plugin::test::GestureLog log;
};

/** Sends a mouse event through the window's peer, as the operating system would, so that the
    framework's own dispatch (hit tests, deep listeners, double clicks) runs. */
inline void peerMouse (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods, juce::int64 timeMs)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto onPeer = peer->getComponent().getLocalPoint (&target, local);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, onPeer, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, timeMs);
}

/** Renders 3 s of a loud stereo sine through the limiter so that its meters have something to show. */
inline void limitSomeAudio (QuarnelLimitAudioProcessor& limiter)
{
    limiter.setRateAndBufferSizeDetails (48000.0, 512);
    limiter.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0, n = 0; b < 40; ++b)
    {
        for (int i = 0; i < 512; ++i, ++n)
        {
            const auto x = (float) (0.9 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / 48000.0));
            block.setSample (0, i, x);
            block.setSample (1, i, 0.6f * x);
        }

        limiter.processBlock (block, midi);
    }
}

} // namespace qn::limit::ui::test
