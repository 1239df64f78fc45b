// The EQ display's costs on the message thread: one full repaint at 1100 x 600 of the analyzer view with
// the curve view over it into a software image, in a busy scene (12 active bands, 3 with dynamics, one
// selected with its pennant, Pre and Post traces "Both", filled), and one curve refresh (the three
// response-model updates) with 24 active bands. Process CPU time, warm-up before timing, median of 5
// repetitions; printed in ms per call and as ratios to a plain fill of the same image timed in the same
// run (the floor of any repaint). Run under a display: xvfb-run -a build/bench/vorn_bench_eqview

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/AnalyzerView.h"
#include "modules/eq/view/CurveView.h"
#include "modules/eq/view/PopoverPanel.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "bench/BenchProtocol.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using namespace qn::bench;
using qn::plugin::bandParameterId;

constexpr int width = 1100, height = 600;

void setPlain (qn::plugin::QuarnelEqAudioProcessor& eq, const juce::String& id, float value)
{
    if (auto* parameter = eq.findParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The editor's stack: an analyzer view with a curve view over it, on a prepared EQ fed with noise. */
struct Scene
{
    explicit Scene (int activeBands)
    {
        eq.setRateAndBufferSizeDetails (sampleRate, blockSize);
        eq.prepareToPlay (sampleRate, blockSize);
        lookAndFeel.applyThemeColours();
        host.setLookAndFeel (&lookAndFeel);
        host.setSize (width, height);

        for (int b = 0; b < activeBands; ++b)
        {
            setPlain (eq, bandParameterId (b, "active"), 1.0f);
            setPlain (eq, bandParameterId (b, "freq"), (float) (30.0 * std::pow (16000.0 / 30.0, (double) b / (activeBands - 1))));
            setPlain (eq, bandParameterId (b, "gain"), b % 2 == 0 ? 4.0f : -3.0f);
            setPlain (eq, bandParameterId (b, "placement"), (float) (b % 5));

            if (b % 4 == 1)
            {
                setPlain (eq, bandParameterId (b, "dyn_active"), 1.0f);
                setPlain (eq, bandParameterId (b, "dyn_range"), -6.0f);
            }
        }

        analyzer = std::make_unique<qn::ui::AnalyzerView> (eq, theme);
        analyzer->clock = [this] { return now; };
        analyzer->setBounds (host.getLocalBounds());
        host.addAndMakeVisible (*analyzer);

        curve = std::make_unique<qn::ui::CurveView> (eq, theme);
        curve->liveDisplay = false;
        curve->setClock ([this] { return now; });
        curve->hitFilter = [this] (juce::Point<int> p) { return analyzer->ownsPoint (p); };
        curve->setBounds (host.getLocalBounds());
        host.addAndMakeVisible (*curve);

        auto& panel = analyzer->settingsPanel();
        panel.traceBox.setSelectedId (3, juce::sendNotificationSync);
        panel.filledButton.setToggleState (true, juce::dontSendNotification);
        panel.filledButton.onClick();

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < 200; ++i)
        {
            block.copyFrom (0, 0, noise().left.data() + (i * blockSize) % (tableFrames - blockSize), blockSize);
            block.copyFrom (1, 0, noise().right.data() + (i * blockSize) % (tableFrames - blockSize), blockSize);
            eq.processBlock (block, midi);

            if (i % 2 == 0)
            {
                now += 1.0 / 60.0;
                analyzer->timerCallback();
            }
        }

        curve->refreshFromParameters();
        curve->selectBand (2);
        curve->syncPennant();
    }

    ~Scene()
    {
        curve.reset();
        analyzer.reset();
        host.setLookAndFeel (nullptr);
    }

    qn::plugin::QuarnelEqAudioProcessor eq;
    qn::ui::Theme theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
    qn::ui::StudioGlassLookAndFeel lookAndFeel { theme };
    juce::Component host;
    std::unique_ptr<qn::ui::AnalyzerView> analyzer;
    std::unique_ptr<qn::ui::CurveView> curve;
    double now = 10.0;
};

void fillFloor (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::darkgrey);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
}

/** Which components of the stack paint: both (the editor's repaint) or one alone, for the breakdown. */
enum class Layers
{
    both,
    analyzerOnly,
    curveOnly
};

void repaint (benchmark::State& state, Layers layers)
{
    Scene scene (12);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    scene.analyzer->setVisible (layers != Layers::curveOnly);
    scene.curve->setVisible (layers != Layers::analyzerOnly);
    const auto paint = [&]
    {
        juce::Graphics g (image);
        scene.host.paintEntireComponent (g, true);
    };

    if (layers != Layers::analyzerOnly && ! scene.curve->getPennant().isVisible())
        state.SkipWithError ("the pennant is not shown");

    for (int i = 0; i < 10; ++i)
        paint();

    for (auto _ : state)
    {
        paint();
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
}

/** A refresh with nothing changed reuses every band's curve; a gain-scale change redesigns all 24. */
void refresh24 (benchmark::State& state, bool everyBandChanged)
{
    Scene scene (24);
    bool flip = false;

    for (int i = 0; i < 10; ++i)
        scene.curve->refreshFromParameters();

    for (auto _ : state)
    {
        if (everyBandChanged)
        {
            state.PauseTiming();
            setPlain (scene.eq, "gain_scale", (flip = ! flip) ? 99.0f : 100.0f);
            state.ResumeTiming();
        }

        scene.curve->refreshFromParameters();
    }
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const std::pair<const char*, void (*) (benchmark::State&)> jobs[] = {
        { "floor: fill 1100x600", fillFloor },
        { "repaint: analyzer + curve 1100x600, 12 bands", [] (benchmark::State& s) { repaint (s, Layers::both); } },
        { "  of which the analyzer view alone", [] (benchmark::State& s) { repaint (s, Layers::analyzerOnly); } },
        { "  of which the curve view alone", [] (benchmark::State& s) { repaint (s, Layers::curveOnly); } },
        { "refresh: three curve models, 24 bands resting", [] (benchmark::State& s) { refresh24 (s, false); } },
        { "refresh: three curve models, 24 bands changed", [] (benchmark::State& s) { refresh24 (s, true); } },
    };

    for (const auto& [name, run] : jobs)
        registerTimed (name, run);

    const auto medians = runRegistered (argc, argv);
    const auto floorIt = medians.find (jobs[0].first);
    std::printf ("\n%-48s %12s %10s\n", "job (median)", "ms per call", "x fill");

    for (const auto& [name, run] : jobs)
    {
        if (const auto it = medians.find (name); it != medians.end())
        {
            const auto ms = it->second.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (it->second.time_unit) * 1.0e3;
            const auto floorMs = floorIt != medians.end()
                                   ? floorIt->second.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (floorIt->second.time_unit) * 1.0e3
                                   : 0.0;
            std::printf ("%-48s %12.3f %10.1f\n", name, ms, floorMs > 0.0 ? ms / floorMs : 0.0);
        }
    }

    return 0;
}
