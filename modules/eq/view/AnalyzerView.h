#pragma once

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/dsp/AnalyzerFrame.h"
#include "modules/eq/view/AnalyzerGround.h"
#include "modules/eq/view/CursorReadout.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qn::ui
{

/** The bottom layer of the EQ editor's main area: background, frequency and level grid and the live
    spectrum traces, with a gear that opens the analyzer's settings panel.

    While visible and live it holds one analyzer user of its processor and runs a 60 Hz timer that
    drives the analysis, smooths each new frame over a fraction of an octave and moves the drawn curves
    toward it (fast rise, slow fall). It rests while the nearest carrier of the processing-display
    property holds false. Message thread only; it never writes a parameter. */
class AnalyzerView final : public juce::Component,
                           private juce::Timer
{
public:
    class PopoverPanel;
    class PopoverWatch;

    using Curve = qn::plugin::AnalyzerFrame::Curve;

    static constexpr float riseSeconds = 0.015f;
    static constexpr float fallSeconds = 0.18f;
    static constexpr float settledDb = 0.01f;

    AnalyzerView (qn::plugin::QuarnelEqAudioProcessor& processor, const Theme& theme);
    ~AnalyzerView() override;

    /** Shows another processor: the shown frame is dropped and every control re-read from it. */
    void setTarget (qn::plugin::QuarnelEqAudioProcessor& processor, bool remote);

    /** Switched by the editor with its own visibility and the processing display. */
    void setLiveDisplay (bool live);
    [[nodiscard]] bool isLiveTimerRunning() const noexcept { return isTimerRunning(); }

    void setGround (model::AnalyzerGround ground);
    [[nodiscard]] model::AnalyzerGround ground() const noexcept { return currentGround; }

    void setBandControlsDocked (bool docked);

    /** Opens or closes the settings panel. */
    void showSettings (bool show);

    /** True on the gear and, while it is open, on the settings panel (view coordinates). */
    [[nodiscard]] bool ownsPoint (juce::Point<int> point) const;

    /** What the spectrum reads at an x position of the view; empty while no frame with a trace is shown. */
    [[nodiscard]] std::optional<model::CursorReadout> readoutAt (float x) const;

    /** Set by the editor. */
    std::function<void()> onDockToggleRequest;
    std::function<void (model::AnalyzerGround)> onGroundChosen;

    /** Seconds; the ballistics and the panel's countdown run on it. */
    std::function<double()> clock;

    /** Trace colours: input dim, output accent (deep for the second channel), delta the clip colour. */
    [[nodiscard]] static juce::Colour traceColour (const Theme& theme, qn::plugin::AnalyzerTrace trace);

    //==============================================================================
    [[nodiscard]] PopoverPanel& settingsPanel() noexcept { return *popover; }
    [[nodiscard]] juce::Button& gearButton() noexcept { return gear; }

    [[nodiscard]] float xForFrequency (double hz) const noexcept;
    [[nodiscard]] float yForLevel (float db) const noexcept;

    [[nodiscard]] bool isFrameShown() const noexcept { return frameShown; }
    [[nodiscard]] const qn::plugin::AnalyzerFrame& shownFrame() const noexcept { return frame; }
    [[nodiscard]] const Curve& displayCurve (int trace, bool peak) const noexcept;

    /** Whether the last tick asked for a repaint (a curve was still moving). */
    [[nodiscard]] bool lastTickRepainted() const noexcept { return repaintedLastTick; }

    [[nodiscard]] int traceMode() const noexcept { return currentTraceMode; }
    [[nodiscard]] int displayRange() const noexcept { return displayRangeDb; }
    [[nodiscard]] float smoothingWidth() const noexcept { return smoothingOctaves; }
    [[nodiscard]] bool isFilled() const noexcept { return filled; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    /** The 60 Hz display tick. */
    void timerCallback() override;

private:
    struct DisplayCurve
    {
        Curve db {};
        bool initialised = false;
    };

    void buildSettingsPopover();
    void readSettings();
    void syncSmoothingButtons();
    void applyAnalyzerSettings();
    void storeUiSettings (const std::function<void (qn::plugin::EqUiSettings&)>& change);
    void chooseGround (model::AnalyzerGround ground);
    void layoutSettings();
    void watchSettings();
    void updateActivity();
    void updatePlotGeometry();
    void dropFrame();
    void adoptFrame (const qn::plugin::AnalyzerFrame& fetched);
    void fillGround (juce::Graphics&) const;
    void fillVignette (juce::Graphics&) const;
    void paintGrid (juce::Graphics&) const;
    void paintTraces (juce::Graphics&, bool vignetted) const;
    [[nodiscard]] juce::Path curvePath (const Curve& values) const;

    juce::TextButton gear { juce::CharPointer_UTF8 ("\xe2\x9a\x99") };
    std::unique_ptr<PopoverPanel> popover;
    qn::plugin::QuarnelEqAudioProcessor* processor;
    const Theme& theme;

    bool acquired = false;
    bool liveDisplay = true;

    juce::Rectangle<float> plot;
    // The ground gradient with the grid and the vignette on it, rendered once per size, ground, theme,
    // range and rate: gradients across the whole plot and the labels' layout would otherwise cost most
    // of each repaint. The vignette lies over the traces too, so they are drawn from images of their
    // colour (and their fill) with the vignette already applied: a pass blending the vignette over the
    // whole plot after them costs more than everything else the analyzer draws.
    struct KeptLayersKey
    {
        juce::Rectangle<float> plot;
        juce::Colour top, bottom, background, grid, label;
        int rangeDb = 0;
        double sampleRate = 0.0;

        bool operator== (const KeptLayersKey&) const = default;
    };

    struct VignettedTrace
    {
        juce::Colour colour;
        juce::Image field, fill;
    };

    [[nodiscard]] const VignettedTrace& vignettedTrace (juce::Colour opaque, bool withFill) const;

    juce::Image groundImage, groundArgb;
    mutable std::vector<VignettedTrace> vignettedTraces;
    KeptLayersKey keptLayersKey;
    double sampleRate = 48000.0;
    float topDb = 0.0f, bottomDb = -120.0f;

    int currentTraceMode = 0;
    int displayRangeDb = 120;
    bool filled = true;
    model::AnalyzerGround currentGround = model::AnalyzerGround::dark;

    qn::plugin::AnalyzerFrame frame;
    qn::plugin::AnalyzerFrame fetched;
    bool frameShown = false;
    float loudestDb = -200.0f;

    std::array<DisplayCurve, 8> displayCurves {};
    std::array<Curve, 8> targetCurves {};
    double previousTick = 0.0;
    bool repaintedLastTick = false;

    float smoothingOctaves = 1.0f / 12.0f;

    std::unique_ptr<PopoverWatch> watch;
    double countdownStartMs = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerView)
};

} // namespace qn::ui
