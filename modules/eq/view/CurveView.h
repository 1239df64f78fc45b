#pragma once

#include "modules/eq/view/BandEditController.h"
#include "modules/eq/view/CursorReadout.h"
#include "modules/eq/view/PennantHud.h"
#include "modules/eq/view/ResponseCurveModel.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace qn::plugin
{
class QuarnelEqAudioProcessor;
}

namespace qn::ui
{

/** The EQ's response curve over the analyzer: the static, live and range curves, one handle per
    active band and a dynamic-range handle, selection, the display range with its automatic expansion,
    and its accessibility texts. Band edits go through its BandEditController. Message thread only.
*/
class CurveView final : public juce::Component,
                        private juce::Timer
{
public:
    /** The view's quick read of one band. */
    struct BandSummary
    {
        bool active = false;
        int type = 0;
        double frequencyHz = 1000.0;
        double gainDb = 0.0;
    };

    CurveView (qn::plugin::QuarnelEqAudioProcessor& eq, const Theme& theme);
    ~CurveView() override;

    /** A point for which it returns true belongs to a component laid over the view. */
    std::function<bool (juce::Point<int>)> hitFilter;

    /** The analyzer's value under an x position, for the readout. */
    std::function<std::optional<model::CursorReadout> (float)> readoutProvider;

    /** Told the band in focus whenever it is synchronised. */
    std::function<void (int)> onFocusBandChanged;

    /** The live timer may run; the editor sets it with its live displays. */
    bool liveDisplay = true;

    /** Sets liveDisplay and starts (30 Hz) or stops the live timer with it. */
    void setLiveDisplay (bool live);
    [[nodiscard]] bool isLiveTimerRunning() const noexcept { return isTimerRunning(); }

    /** The pennant may show; false while the editor docks the band controls instead. */
    bool pennantEnabled = true;

    //==============================================================================
    /** Shows another EQ; delta listening and band solo of the one shown so far are switched off. */
    void setTarget (qn::plugin::QuarnelEqAudioProcessor& eq, bool remote);

    /** Re-reads the parameters into the three curves, the handles and the display range. */
    void refreshFromParameters();

    /** The range chosen in the selector (3, 6, 12 or 30 dB), stored with the EQ's UI settings. */
    void setDisplayRange (double range);

    /** Selects the next active band in steps of step, wrapping; false when no band is active. */
    bool selectRelative (int step);

    /** Makes band (or -1) the selected band. */
    void selectBand (int band);

    /** Places, retargets, fades and shows or hides the pennant and the delete button. */
    void syncPennant();

    /** Deletes band, or with -1 every band of a multi-selection; ends listening to a deleted band. */
    void deleteBands (int band);

    void invertBandGain (int band);

    /** Ends delta listening and band solo and clears the selection. */
    void exitListening();

    /** The latching delta toggle of the pennant and the band dock: the band that latched it switches it
        off, any other band takes it over. */
    void toggleDeltaListening (int band);

    //==============================================================================
    /** The smallest option not below selected that holds peak × 1/factor; 30 when none does. */
    [[nodiscard]] static float pickDisplayRange (float peak, float selected, float factor) noexcept;

    /** The range option nearest a stored level range; the smaller on a tie. */
    [[nodiscard]] static float snapDisplayRange (double range) noexcept;

    /** How far from a handle a press still takes it; right-button presses reach further. */
    static constexpr float handleHitRadius = 16.0f;
    static constexpr float rightPressHitRadius = 20.0f;

    /** The active band whose handle lies nearest the point within radius (the higher band on a tie), or -1. */
    [[nodiscard]] int hitTestHandles (juce::Point<float> point, float radius) const noexcept;

    /** True within 10 pixels of the band's range handle and more than 6.2 pixels from its band handle. */
    [[nodiscard]] bool hitTestDynamicHandle (juce::Point<float> point, int band) const noexcept;

    [[nodiscard]] bool showsDynamicHandle (int band) const;

    /** The range drag, the drag, the hover or the selected band, the first that exists; else -1. */
    [[nodiscard]] int focusBand() const noexcept;

    [[nodiscard]] BandSummary bandSummary (int band) const;

    /** The curves of the last refresh: parameters only, with the live dynamic offsets, with each dynamic band's range. */
    [[nodiscard]] const model::ResponseCurveModel& staticCurve() const noexcept { return staticModel; }
    [[nodiscard]] const model::ResponseCurveModel& liveCurve() const noexcept { return liveModel; }
    [[nodiscard]] const model::ResponseCurveModel& rangeCurve() const noexcept { return rangeModel; }

    [[nodiscard]] BandEditController& editController() noexcept { return controller; }
    [[nodiscard]] int getSelectedBand() const noexcept { return selectedBand; }
    [[nodiscard]] float getSelectedRange() const noexcept { return selectedRange; }
    [[nodiscard]] float getTargetRange() const noexcept { return targetRange; }
    [[nodiscard]] float getShownRange() const noexcept { return shownRange; }
    [[nodiscard]] juce::String getRangeText() const { return rangeLabel.getText(); }
    [[nodiscard]] juce::Point<float> handlePosition (int band) const noexcept;
    [[nodiscard]] juce::Point<float> dynamicHandlePosition (int band) const noexcept;
    [[nodiscard]] int getHoverBand() const noexcept { return hoverBand; }
    [[nodiscard]] int getShownDeltaBand() const noexcept { return shownDeltaBand; }
    [[nodiscard]] int getShownSoloBand() const noexcept { return shownSoloBand; }
    [[nodiscard]] bool isMarqueeActive() const noexcept { return marqueeActive; }
    [[nodiscard]] bool isPennantFlipped() const noexcept { return pennantFlipped; }
    [[nodiscard]] PennantHud& getPennant() noexcept { return pennant; }
    [[nodiscard]] const PennantHud& getPennant() const noexcept { return pennant; }
    [[nodiscard]] juce::TextButton& getDeleteButton() noexcept { return deleteButton; }

    /** The pennant's alpha: 1 up to 700 ms after the last activity, then down to 0 over 150 ms. */
    [[nodiscard]] static float pennantAlphaAfter (double idleMs) noexcept;

    /** The dB grid's step for a range: 1, 3 or 10 for the options, else the largest even divisor giving 4 rows or more. */
    [[nodiscard]] static float gridStep (float range) noexcept;

    /** Replaces the clock (seconds) that drives the range glide, the nudge timeout and the pennant fade. */
    void setClock (std::function<double()> secondsNow);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The 30 Hz tick: polls listening, refreshes, synchronises, closes a rested nudge. */
    void timerCallback() override;

private:
    static constexpr int numBands = qn::plugin::numBands;
    static constexpr int numPoints = model::ResponseCurveModel::numPoints;

    [[nodiscard]] float readRaw (const juce::String& id) const;
    [[nodiscard]] float readBand (int band, const char* key) const;
    [[nodiscard]] double now() const;
    [[nodiscard]] float xOfFrequency (double frequencyHz) const noexcept;
    [[nodiscard]] float yOfDb (double db) const noexcept;
    [[nodiscard]] float clampToPlot (float y) const noexcept;
    [[nodiscard]] float gainTypePeak (const model::ResponseCurveModel& curves) const noexcept;
    void updateDisplayRange();
    void updateRangeLabel();
    void copyGeometryToController();
    void readInitialRange();
    void updateAccessibilityTexts();
    void pollListening();
    void showSelection (int band);
    void closeNudge();
    void closeRestedNudge();
    void setDeltaSentBand (int band);
    void stopDeltaListening();
    void stopBandSolo();
    void nudge (int band, bool frequency, bool up, bool fine);
    void layoutDeleteButton();
    // The steps of a press. pressRangeHandle: true when the press took the range handle; pressRight and
    // pressPlain: whether the view repaints after them.
    bool pressRangeHandle (juce::Point<float> pos);
    bool pressRight (juce::Point<float> pos, bool shift);
    void pressToggleSelection (int band);
    bool pressPlain (juce::Point<float> pos, int band, bool ctrl, bool alt);
    void beginBandDrag (juce::Point<float> pos, int band, bool alt);
    void placePennant (int band);
    [[nodiscard]] bool pennantInUse() const;
    [[nodiscard]] bool isListening() const noexcept { return shownDeltaBand >= 0 || shownSoloBand >= 0; }
    [[nodiscard]] juce::Rectangle<int> readoutArea() const noexcept;

    struct CurveLayerKey
    {
        int width = 0, height = 0, labelTop = 0;
        juce::Rectangle<float> plot;
        float topDb = 0.0f, bottomDb = 0.0f, range = 0.0f;
        juce::Colour grid, label, accent, highlight;
        int selected = -1, hover = -1, delta = -1, solo = -1;
        std::array<bool, numBands> active {}, modelActive {}, bypassed {}, dynamic {};
        std::array<int, numBands> placement {};
        std::array<std::array<float, numPoints>, numBands> staticBands {}, rangeBands {};
        std::array<float, numPoints> staticSum {}, rangeSum {}, liveSum {};

        bool operator== (const CurveLayerKey&) const = default;
    };

    void fillCurveLayerKey (CurveLayerKey&) const;
    void paintCurveLayer (juce::Graphics&) const;
    void keepCurveLayer() const;
    void paintGrid (juce::Graphics&) const;
    void paintBandCurves (juce::Graphics&) const;
    void paintBandLines (juce::Graphics&, bool listening) const;
    void paintFocusedBand (juce::Graphics&, size_t band, juce::Colour, const juce::Path&, float zeroY) const;
    void paintDynamicRegions (juce::Graphics&, bool listening) const;
    void paintHoverRange (juce::Graphics&) const;
    void paintStaticSum (juce::Graphics&) const;
    void paintLiveSum (juce::Graphics&, bool listening) const;
    void paintHandles (juce::Graphics&) const;
    void paintOverlays (juce::Graphics&) const;
    void paintRangeHandle (juce::Graphics&) const;
    void paintReadout (juce::Graphics&) const;
    void paintListeningBadge (juce::Graphics&) const;
    void paintDragTag (juce::Graphics&) const;
    void paintMarquee (juce::Graphics&) const;
    void paintBypassVeil (juce::Graphics&) const;
    [[nodiscard]] juce::Path curvePath (const std::array<float, model::ResponseCurveModel::numPoints>& db) const;
    [[nodiscard]] juce::Point<float> curvePoint (const std::array<float, numPoints>& db, int k) const noexcept;
    void paintRegion (juce::Graphics&, int band, float q, float flatAlpha) const;
    void paintPennantShadow (juce::Graphics&) const;

    std::function<double()> clock;
    qn::plugin::QuarnelEqAudioProcessor* processor;
    const Theme& theme;
    juce::Rectangle<float> plotBounds;
    double sampleRate = 48000.0;
    float topDb = 30.0f, bottomDb = -30.0f;
    model::ResponseCurveModel staticModel, liveModel, rangeModel;
    juce::ComboBox rangeBox;
    juce::Label rangeLabel;
    int rangeLabelValue = 12;
    float selectedRange = 12.0f, targetRange = 12.0f, shownRange = 0.0f;
    double rangeTimeConstant = 0.16;
    bool rangeAnimating = false;
    double lastRefreshTime = -1.0;
    std::array<juce::Point<float>, numBands> handlePos {};
    std::array<bool, numBands> handleActive {}, handleBypassed {};
    std::array<int, numBands> handlePlacement {};
    std::array<bool, numBands> gainType {}, dynActive {};
    std::array<juce::Point<float>, numBands> dynHandlePos {};
    std::array<std::array<float, numPoints>, 3> previousSums {};
    BandEditController controller;
    std::function<void (int)> onDeltaBand;
    int deltaSource = 0, deltaSourceBand = -1, deltaSentBand = -1;
    bool nudgeOpen = false;
    double nudgeTime = 0.0;
    int shownDeltaBand = -1, shownSoloBand = -1;
    bool bypassShown = false, deltaAllShown = false;
    int selectedBand = -1, hoverBand = -1, previousSelected = -1;
    juce::Point<float> mousePos;
    bool mouseInside = false;
    int dragBand = -1, rangeDragBand = -1;
    bool pendingCreate = false;
    juce::Point<float> pressPos;
    bool marqueeActive = false;
    juce::Rectangle<float> marquee;
    juce::TextButton deleteButton;
    bool groupDrag = false;
    PennantHud pennant;
    int pennantBand = -1;
    bool pennantFlipped = false;
    float pennantHeight = 0.0f;
    PennantHud::Placement lastPlacement;
    // The blurred pennant shadow, kept while its outline stays: the blur is the costliest part of a repaint.
    mutable juce::Path shadowOutline;
    mutable juce::Image shadowImage;
    mutable juce::Point<int> shadowOrigin;
    // The grid and band curves kept as an image while nothing they show changes: under a live analyzer
    // the view repaints at 60 Hz over curves at rest. Kept at the second paint of one scene, so that a
    // drag costs what drawing directly does; only each row's painted runs are blended.
    mutable std::unique_ptr<CurveLayerKey> curveLayerKey, nextCurveLayerKey;
    mutable juce::Image curveLayer;
    mutable juce::Path curveLayerRuns;
    double lastActivity = 0.0;
    juce::Point<float> grabOffset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveView)
};

} // namespace qn::ui
