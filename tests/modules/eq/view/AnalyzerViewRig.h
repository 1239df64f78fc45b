#pragma once

#include "modules/eq/view/AnalyzerView.h"
#include "modules/eq/view/PopoverPanel.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <memory>

namespace qn::ui::test
{

/** A prepared own-mode EQ at 48 kHz and an analyzer view on it inside a host that carries the editor's
    look-and-feel. The view's clock is `now` (seconds); ticks are driven by hand. */
struct AnalyzerViewRig
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    AnalyzerViewRig (int width = 720, int height = 300)
    {
        eq.setRateAndBufferSizeDetails (rate, blockSize);
        eq.prepareToPlay (rate, blockSize);
        lookAndFeel.applyThemeColours();
        host.setLookAndFeel (&lookAndFeel);
        host.setSize (width, height);
        view = std::make_unique<AnalyzerView> (eq, theme);
        view->clock = [this] { return now; };
        view->setBounds (host.getLocalBounds());
        host.addChildComponent (*view);
    }

    ~AnalyzerViewRig()
    {
        view.reset();
        host.setLookAndFeel (nullptr);
    }

    /** Pushes a stereo signal through the EQ: a sine plus optional white noise. */
    void feed (int samples, double sineHz, double sineAmplitude, double noiseAmplitude = 0.0)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < samples; start += blockSize)
        {
            const auto n = std::min (blockSize, samples - start);
            block.setSize (2, n, false, false, true);

            for (int i = 0; i < n; ++i)
            {
                const auto t = (double) (position + i) / rate;
                const auto x = sineAmplitude * std::sin (2.0 * juce::MathConstants<double>::pi * sineHz * t)
                               + noiseAmplitude * (2.0 * noise.nextDouble() - 1.0);
                block.setSample (0, i, (float) x);
                block.setSample (1, i, (float) x);
            }

            eq.processBlock (block, midi);
            position += n;
        }
    }

    /** One display tick, a 60th of a second after the previous one. */
    void tick()
    {
        now += 1.0 / 60.0;
        view->timerCallback();
    }

    AnalyzerView::PopoverPanel& panel() { return view->settingsPanel(); }

    qn::plugin::QuarnelEqAudioProcessor eq;
    Theme theme = makeTheme (ThemeId::aqua, false);
    StudioGlassLookAndFeel lookAndFeel { theme };
    juce::Component host;
    std::unique_ptr<AnalyzerView> view;
    double now = 10.0;
    juce::Random noise { 19 };
    juce::int64 position = 0;
};

} // namespace qn::ui::test
