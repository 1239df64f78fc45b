/*
 * Draws the live spectrum analyzer and its settings popover. A 60 Hz timer runs only while the
 * view is visible and live, and during that time the view holds an analyzer acquisition on the
 * processor. On each tick the timer runs the analyzer for a bounded number of steps, adopts each
 * new frame by smoothing its curves into targets, and eases the displayed curves toward them,
 * repainting only while they move. Popover changes are written into the processor's UI settings,
 * and readSettings copies them back into the controls. paint keeps the ground, grid and vignette
 * in an image keyed on everything that shapes them and draws the traces over it.
 */
#include "modules/eq/view/AnalyzerView.h"

#include "modules/eq/view/AnalyzerDisplayModel.h"
#include "modules/eq/view/OpaqueImageCopy.h"
#include "modules/eq/dsp/EqDisplayAxis.h"
#include "modules/eq/view/PopoverPanel.h"
#include "modules/eq/view/PopoverWatch.h"
#include "modules/eq/view/ThinnedPolyline.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"
#include "ui/StudioGlassLookAndFeel.h"

namespace qn::ui
{

using qn::plugin::AnalyzerFrame;
using qn::plugin::EqUiSettings;
using model::AnalyzerGround;

namespace
{
// The three smoothing widths in octaves, offered by the segment buttons and matched against the
// stored width in syncSmoothingButtons.
constexpr float oneThird = 1.0f / 3.0f, oneSixth = 1.0f / 6.0f, oneTwelfth = 1.0f / 12.0f;
// The step bound handed to the analyzer's process call on each timer tick.
constexpr int maxSteps = 8;

// Item ids start at 1 because a ComboBox id of 0 means no selection. Elsewhere a zero-based
// setting is stored as the selected id minus 1 and shown as the setting plus 1.
void fillBox (juce::ComboBox& box, std::initializer_list<const char*> items)
{
    int id = 1;

    for (auto* text : items)
        box.addItem (text, id++);
}
} // namespace

AnalyzerView::AnalyzerView (qn::plugin::QuarnelEqAudioProcessor& p, const Theme& t)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }),
      popover (std::make_unique<PopoverPanel> (t)),
      processor (&p),
      theme (t),
      watch (std::make_unique<PopoverWatch>())
{
    gear.setTooltip ("Analyzer settings");
    gear.setMouseClickGrabsKeyboardFocus (false);
    gear.onClick = [this] { showSettings (! popover->isVisible()); };
    // The watch timer only runs while the popover is shown (see showSettings) and closes it
    // through watchSettings.
    watch->callback = [this] { watchSettings(); };

    buildSettingsPopover();
    // The boxes must already hold their items before readSettings can select them.
    readSettings();

    addAndMakeVisible (gear);
    addChildComponent (*popover);
}

AnalyzerView::~AnalyzerView()
{
    // Both timers are stopped first so that no callback reaches the processor while the view is
    // being torn down.
    watch->stopTimer();
    stopTimer();

    // The acquired flag pairs each acquireAnalyzer call with exactly one releaseAnalyzer call.
    if (acquired)
        processor->releaseAnalyzer();
}

//==============================================================================
void AnalyzerView::buildSettingsPopover()
{
    auto& panel = *popover;
    fillBox (panel.profileBox, { "Responsive", "Balanced", "High-Res" });
    fillBox (panel.sourceBox, { "Pre", "Post", "Pre+Post", "Delta" });
    fillBox (panel.channelsBox, { "Combined", "Left/Right", "Mid/Side" });
    fillBox (panel.slopeBox, { "None", "3 dB/oct", "4.5 dB/oct", "6 dB/oct" });
    fillBox (panel.traceBox, { "Average", "Peak", "Both" });

    // Here the item ids are the dB values themselves, so the selected id is used directly as
    // displayRangeDb.
    for (auto range : { 60, 90, 120 })
        panel.rangeBox.addItem (juce::String (range) + " dB", range);

    for (auto* toggle : { &panel.filledButton, &panel.freezeButton })
    {
        toggle->setClickingTogglesState (true);
        toggle->getProperties().set (styleFlags::toggle, true);
    }

    const std::pair<juce::TextButton*, int> segments[] = {
        { &panel.thirdButton, juce::Button::ConnectedOnRight },
        { &panel.sixthButton, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight },
        { &panel.twelfthButton, juce::Button::ConnectedOnLeft },
        { &panel.darkButton, juce::Button::ConnectedOnRight },
        { &panel.lighterButton, juce::Button::ConnectedOnLeft },
    };

    for (auto [button, edges] : segments)
    {
        button->setClickingTogglesState (true);
        // Group 1 makes the three smoothing widths exclusive and group 2 the two grounds.
        button->setRadioGroupId (button == &panel.darkButton || button == &panel.lighterButton ? 2 : 1);
        button->setConnectedEdges (edges);
        button->getProperties().set (styleFlags::segment, true);
    }

    for (auto* button : { &panel.filledButton, &panel.freezeButton, &panel.thirdButton, &panel.sixthButton,
                          &panel.twelfthButton, &panel.darkButton, &panel.lighterButton, &panel.bandControlsButton })
        button->setMouseClickGrabsKeyboardFocus (false);

    panel.averagingSlider.setRange (qn::plugin::AnalyzerSettings::minAvgSeconds, qn::plugin::AnalyzerSettings::maxAvgSeconds, 0.01);
    panel.averagingSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 44, 20);
    setBandControlsDocked (true);

    // The profile also feeds updateActivity, unlike the other analyzer boxes.
    panel.profileBox.onChange = [this]
    {
        applyAnalyzerSettings();
        updateActivity();
    };

    for (auto* box : { &panel.sourceBox, &panel.channelsBox, &panel.slopeBox })
        box->onChange = [this] { applyAnalyzerSettings(); };

    panel.freezeButton.onClick = [this] { applyAnalyzerSettings(); };
    panel.averagingSlider.onValueChange = [this] { applyAnalyzerSettings(); };

    panel.traceBox.onChange = [this]
    {
        // Trace modes are 0 average, 1 peak and 2 both, the values paintTraces tests.
        currentTraceMode = popover->traceBox.getSelectedId() - 1;
        storeUiSettings ([this] (EqUiSettings& s) { s.traceMode = currentTraceMode; });
        repaint();
    };

    panel.rangeBox.onChange = [this]
    {
        // The range changes the dB-to-pixel mapping. It is part of the ground cache key, so the
        // grid image is rebuilt on the next paint.
        displayRangeDb = popover->rangeBox.getSelectedId();
        storeUiSettings ([this] (EqUiSettings& s) { s.displayRangeDb = displayRangeDb; });
        updatePlotGeometry();
        repaint();
    };

    panel.filledButton.onClick = [this]
    {
        // The filled flag lives only in the view and is not written to the UI settings.
        filled = popover->filledButton.getToggleState();
        repaint();
    };

    // A radio group also "clicks" the button it switches off; only the one switched on counts.
    const std::pair<juce::TextButton*, float> widths[] = {
        { &panel.thirdButton, oneThird }, { &panel.sixthButton, oneSixth }, { &panel.twelfthButton, oneTwelfth }
    };

    for (auto [button, width] : widths)
        button->onClick = [this, button = button, width = width]
        {
            if (! button->getToggleState())
                return;

            // Only the width is stored here. The smoothed targets are rebuilt in adoptFrame, so
            // the new width shows from the next adopted frame.
            smoothingOctaves = width;
            storeUiSettings ([width] (EqUiSettings& s) { s.analyzerSmoothingOct = width; });
            repaint();
        };

    // As with the widths, only the button switched on acts.
    panel.darkButton.onClick = [this] { if (popover->darkButton.getToggleState()) chooseGround (AnalyzerGround::dark); };
    panel.lighterButton.onClick = [this] { if (popover->lighterButton.getToggleState()) chooseGround (AnalyzerGround::lighter); };

    panel.bandControlsButton.onClick = [this]
    {
        if (onDockToggleRequest)
            onDockToggleRequest();
    };
}

void AnalyzerView::readSettings()
{
    // This reads a copy of the stored settings; the controls are set without notifications, so
    // nothing is written back.
    const auto ui = processor->uiSettings();
    currentTraceMode = ui.traceMode;
    displayRangeDb = ui.displayRangeDb;
    smoothingOctaves = ui.analyzerSmoothingOct;

    const auto& a = ui.analyzer;
    auto& panel = *popover;
    panel.profileBox.setSelectedId (a.profile + 1, juce::dontSendNotification);
    panel.sourceBox.setSelectedId (a.source + 1, juce::dontSendNotification);
    panel.channelsBox.setSelectedId (a.channelMode + 1, juce::dontSendNotification);
    panel.slopeBox.setSelectedId (a.slopeComp + 1, juce::dontSendNotification);
    panel.traceBox.setSelectedId (currentTraceMode + 1, juce::dontSendNotification);
    panel.rangeBox.setSelectedId (displayRangeDb, juce::dontSendNotification);
    panel.freezeButton.setToggleState (a.frozen, juce::dontSendNotification);
    panel.filledButton.setToggleState (filled, juce::dontSendNotification);
    panel.averagingSlider.setValue (a.avgSeconds, juce::dontSendNotification);
    syncSmoothingButtons();
    panel.darkButton.setToggleState (currentGround == AnalyzerGround::dark, juce::dontSendNotification);
    panel.lighterButton.setToggleState (currentGround == AnalyzerGround::lighter, juce::dontSendNotification);
}

void AnalyzerView::syncSmoothingButtons()
{
    // The button nearest the stored width is lit, and a tie goes to the wider width. For any
    // finite width exactly one is lit. Example: 0.2 is 0.033 from a sixth, nearer than a third or
    // a twelfth, so the sixth button is lit.
    const auto w = smoothingOctaves;
    const auto d3 = std::abs (w - oneThird), d6 = std::abs (w - oneSixth), d12 = std::abs (w - oneTwelfth);
    popover->thirdButton.setToggleState (d6 >= d3 && d3 <= d12, juce::dontSendNotification);
    popover->sixthButton.setToggleState (d6 < d3 && d12 >= d6, juce::dontSendNotification);
    popover->twelfthButton.setToggleState (d12 < d3 && d12 < d6, juce::dontSendNotification);
}

void AnalyzerView::applyAnalyzerSettings()
{
    auto& panel = *popover;
    // Every analyzer control is written at once, whichever one changed, and the range is always
    // the fixed value rather than the display range.
    storeUiSettings ([&panel] (EqUiSettings& s)
                     {
                         s.analyzer.profile = panel.profileBox.getSelectedId() - 1;
                         s.analyzer.source = panel.sourceBox.getSelectedId() - 1;
                         s.analyzer.channelMode = panel.channelsBox.getSelectedId() - 1;
                         s.analyzer.slopeComp = panel.slopeBox.getSelectedId() - 1;
                         s.analyzer.avgSeconds = panel.averagingSlider.getValue();
                         s.analyzer.frozen = panel.freezeButton.getToggleState();
                         s.analyzer.rangeDb = qn::plugin::AnalyzerSettings::fixedRangeDb;
                     });
}

void AnalyzerView::storeUiSettings (const std::function<void (EqUiSettings&)>& change)
{
    // Read, modify and write back: fields the change does not touch keep the values the processor
    // already holds.
    auto ui = processor->uiSettings();
    change (ui);
    processor->applyUiSettings (ui, true);
}

void AnalyzerView::chooseGround (AnalyzerGround newGround)
{
    // Choosing the current ground again neither repaints nor fires onGroundChosen.
    if (newGround == currentGround)
        return;

    currentGround = newGround;
    repaint();

    if (onGroundChosen)
        onGroundChosen (newGround);
}

// Used from outside. Unlike chooseGround it fires no callback and updates the buttons silently, so
// it cannot loop back into onGroundChosen.
void AnalyzerView::setGround (AnalyzerGround newGround)
{
    currentGround = newGround;
    popover->darkButton.setToggleState (newGround == AnalyzerGround::dark, juce::dontSendNotification);
    popover->lighterButton.setToggleState (newGround == AnalyzerGround::lighter, juce::dontSendNotification);
    repaint();
}

void AnalyzerView::setBandControlsDocked (bool docked)
{
    popover->bandControlsButton.setButtonText (docked ? "Band controls: Dock" : "Band controls: Floating");
}

//==============================================================================
void AnalyzerView::setTarget (qn::plugin::QuarnelEqAudioProcessor& newProcessor, bool)
{
    if (acquired)
    {
        // The analyzer is released on the old processor before the pointer moves, since release
        // must go to the processor that was acquired.
        processor->releaseAnalyzer();
        acquired = false;
    }

    processor = &newProcessor;
    // Dropping the adopted frame makes readoutAt and the traces empty until the new processor's
    // analyzer delivers one.
    frame = {};
    frameShown = false;
    loudestDb = -200.0f;
    readSettings();
    updatePlotGeometry();
    updateActivity();
    repaint();
}

void AnalyzerView::setLiveDisplay (bool live)
{
    liveDisplay = live;
    updateActivity();
}

void AnalyzerView::visibilityChanged()
{
    updateActivity();
}

void AnalyzerView::updateActivity()
{
    // The acquisition and the 60 Hz timer are held exactly while the view is both visible and
    // live, and both are dropped together otherwise.
    if (isVisible() && liveDisplay)
    {
        if (! acquired)
        {
            processor->acquireAnalyzer();
            acquired = true;
        }

        if (! isTimerRunning())
            startTimerHz (60);
    }
    else
    {
        stopTimer();

        if (acquired)
        {
            processor->releaseAnalyzer();
            acquired = false;
        }
    }
}

//==============================================================================
void AnalyzerView::showSettings (bool show)
{
    if (! show)
        popover->giveAwayKeyboardFocus();

    popover->setVisible (show);

    if (show)
    {
        // Starting from -1 keeps a countdown from an earlier showing from carrying over.
        countdownStartMs = -1.0;
        watch->startTimerHz (10);
    }
    else
    {
        watch->stopTimer();
    }
}

void AnalyzerView::watchSettings()
{
    if (! popover->isVisible())
    {
        watch->stopTimer();
        return;
    }

    const auto mouse = juce::Desktop::getMousePosition();
    // Near means within 8 px of the popover or over the gear. Busy means any mouse button is held
    // or a text editor inside the popover has focus. Both go to decide with the time in
    // milliseconds.
    const auto near = popover->getScreenBounds().expanded (8).contains (mouse) || gear.getScreenBounds().contains (mouse);
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto editing = dynamic_cast<const juce::TextEditor*> (focused) != nullptr && popover->isParentOf (focused);
    const auto busy = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || editing;

    const auto step = PopoverWatch::decide (near, busy, clock() * 1000.0, countdownStartMs);
    // decide returns the countdown start to keep, which is stored for the next 10 Hz check.
    countdownStartMs = step.countdownStartMs;

    if (step.decision == PopoverWatch::Decision::close)
    {
        popover->giveAwayKeyboardFocus();
        popover->setVisible (false);
        watch->stopTimer();
    }
}

bool AnalyzerView::ownsPoint (juce::Point<int> point) const
{
    if (gear.getBounds().contains (point))
        return true;

    if (! popover->isVisible())
        return false;

    const auto* parent = popover->getParentComponent();
    // The popover may sit in another parent, so its bounds are converted into this view's
    // coordinates before the test.
    const auto bounds = parent != nullptr ? getLocalArea (parent, popover->getBounds()) : popover->getBounds();
    return bounds.contains (point);
}

void AnalyzerView::layoutSettings()
{
    // The popover is placed 246 px in from the right edge and 34 px down, converted into its
    // parent's coordinates.
    if (auto* parent = popover->getParentComponent())
        popover->setBounds (parent->getLocalArea (this, juce::Rectangle<int> (getWidth() - 246, 34, PopoverPanel::panelWidth, PopoverPanel::panelHeight)));
}

void AnalyzerView::resized()
{
    updatePlotGeometry();
    gear.setBounds (getWidth() - 30, 6, 24, 24);
    layoutSettings();
}

//==============================================================================
void AnalyzerView::updatePlotGeometry()
{
    plot = getLocalBounds().toFloat();
    const auto rate = processor->getSampleRate();
    // 48 kHz stands in while the processor reports no rate, so the frequency axis stays defined.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    topDb = 0.0f;
    bottomDb = (float) -displayRangeDb;
}

float AnalyzerView::xForFrequency (double hz) const noexcept
{
    return plot.getX() + plot.getWidth() * (float) qn::plugin::eqDisplayProportionOf (hz, sampleRate);
}

float AnalyzerView::yForLevel (float db) const noexcept
{
    const auto range = (float) displayRangeDb;
    // Example: a range of 90 and a 300 px plot at y 0 put -45 dB at 300 - 45 / 90 × 300 = 150.
    // Levels below -range sit on the bottom, and jlimit keeps levels above 0 dB on the top edge.
    const auto y = plot.getBottom() - (std::max (db, -range) + range) / range * plot.getHeight();
    return juce::jlimit (plot.getY(), plot.getBottom(), y);
}

const AnalyzerView::Curve& AnalyzerView::displayCurve (int trace, bool peak) const noexcept
{
    // Two slots per trace: 2t holds the average and 2t + 1 the peak. The trace index is clamped to
    // 0..3.
    return displayCurves[(size_t) (juce::jlimit (0, 3, trace) * 2 + (peak ? 1 : 0))].db;
}

std::optional<model::CursorReadout> AnalyzerView::readoutAt (float x) const
{
    if (! frameShown)
        return std::nullopt;

    // The x position is mapped back to a frequency through the same display axis that
    // xForFrequency uses.
    const auto f = qn::plugin::eqDisplayFrequencyAt ((x - plot.getX()) / plot.getWidth(), sampleRate);
    return model::makeCursorReadout (frame, f);
}

//==============================================================================
void AnalyzerView::dropFrame()
{
    frame = {};
    frameShown = false;
    loudestDb = -200.0f;
    // A zero previous tick makes the next timer tick use a dt of 0.
    previousTick = 0.0;

    for (auto& curve : displayCurves)
        curve = {};
}

void AnalyzerView::adoptFrame (const AnalyzerFrame& fetched)
{
    frame = fetched;
    frameShown = true;

    const auto traces = std::min (frame.traceCount, AnalyzerFrame::maxTraces);
    loudestDb = -200.0f;

    // The loudest level over every trace's average and peak decides whether paint shows "No
    // signal" (below -100 dB).
    for (int t = 0; t < traces; ++t)
        for (const auto* curve : { &frame.averageDb[(size_t) t], &frame.peakDb[(size_t) t] })
            loudestDb = std::max (loudestDb, *std::max_element (curve->begin(), curve->end()));

    const auto f0 = (double) frame.frequencies.front();
    const auto fLast = (double) frame.frequencies.back();
    // This assumes log-spaced points. Example: 481 points over 10 octaves give 48 points per
    // octave. Non-positive or non-increasing end frequencies fall back to 1.
    const auto pointsPerOctave = (f0 <= 0.0 || f0 >= fLast) ? 1.0 : (AnalyzerFrame::numPoints - 1) / std::log2 (fLast / f0);

    for (int t = 0; t < traces; ++t)
    {
        // Targets are the smoothed curves the displayed curves ease toward; they change only when
        // a frame is adopted.
        targetCurves[(size_t) (t * 2)] = model::smoothFractionalOctave (frame.averageDb[(size_t) t], pointsPerOctave, smoothingOctaves);
        targetCurves[(size_t) (t * 2 + 1)] = model::smoothFractionalOctave (frame.peakDb[(size_t) t], pointsPerOctave, smoothingOctaves);
    }
}

void AnalyzerView::timerCallback()
{
    repaintedLastTick = false;

    // With the processing display off, the frame and curves are dropped and the plot is repainted
    // blank on each tick.
    if (! isProcessingDisplayEnabled (*this))
    {
        dropFrame();
        repaint (plot.getSmallestIntegerContainer());
        repaintedLastTick = true;
        return;
    }

    auto& analyzer = processor->analyzer();
    analyzer.process (maxSteps);

    // A frame is adopted only when it carries a new sequence, so fetching the same frame again
    // does not reset the targets.
    if (analyzer.tryFetchFrame (fetched) && (! frameShown || fetched.sequence != frame.sequence))
        adoptFrame (fetched);

    if (! frameShown)
        return;

    const auto now = clock();
    // dt is clamped to 0..0.25 s, so a stalled timer cannot make the curves jump more than a
    // quarter second's worth.
    const auto dt = previousTick <= 0.0 ? 0.0 : juce::jlimit (0.0, 0.25, now - previousTick);
    previousTick = now;

    const auto traces = std::min (frame.traceCount, AnalyzerFrame::maxTraces);

    if (traces <= 0)
        return;

    auto allSettled = true;

    for (size_t c = 0; c < (size_t) traces * 2; ++c)
    {
        auto& curve = displayCurves[c];
        const auto& target = targetCurves[c];

        // Settling is judged before this tick's step, each point within settledDb of its target.
        const auto settled = curve.initialised
                             && std::equal (curve.db.begin(), curve.db.end(), target.begin(),
                                            [] (float v, float t) { return std::abs (t - v) < settledDb; });
        allSettled = allSettled && settled;

        if (! curve.initialised)
        {
            // A curve's first target is copied directly rather than eased in from zero.
            curve.db = target;
            curve.initialised = true;
        }
        else if (dt > 0.0)
        {
            // Exponential easing toward the target. Example: with dt 1/60 s and a 0.05 s time
            // constant, 1 - e^(-1/3) ≈ 28 % of the gap closes per tick.
            const auto riseStep = (float) (1.0 - std::exp (-dt / riseSeconds));
            const auto fallStep = (float) (1.0 - std::exp (-dt / fallSeconds));

            for (size_t i = 0; i < curve.db.size(); ++i)
            {
                const auto difference = target[i] - curve.db[i];
                // Rising points use the rise constant and falling points the fall constant.
                curve.db[i] += difference * (difference > 0.0f ? riseStep : fallStep);
            }
        }
    }

    // Repainting stops once every curve is settled, so a still spectrum costs no paints.
    if (! allSettled)
    {
        repaint (plot.getSmallestIntegerContainer());
        repaintedLastTick = true;
    }
}

//==============================================================================
juce::Colour AnalyzerView::traceColour (const Theme& t, qn::plugin::AnalyzerTrace trace)
{
    // Input traces (tap 0) are drawn dim, output traces take the accent colour by channel, and any
    // other tap uses the clip colour.
    switch (trace.tap)
    {
        case 0: return t.textDim.withAlpha (0.65f);
        case 1: return trace.channel == 0 ? t.accent : t.accentDeep;
        default: return t.clip;
    }
}

juce::Path AnalyzerView::curvePath (const Curve& values) const
{
    juce::Path path;
    // Each point's x comes from the frame's frequency at that index and its y from the given
    // level.
    addThinnedPolyline (path, (int) values.size(),
                        [this, &values] (int i) { return juce::Point<float> { xForFrequency (frame.frequencies[(size_t) i]), yForLevel (values[(size_t) i]) }; });
    return path;
}

void AnalyzerView::fillGround (juce::Graphics& g) const
{
    const auto lighter = currentGround == AnalyzerGround::lighter;
    const auto top = lighter ? theme.panel.brighter (0.16f) : theme.panel.brighter (0.03f);
    const auto bottom = lighter ? theme.panel.brighter (0.06f) : theme.panel;
    g.setGradientFill (juce::ColourGradient::vertical (top, plot.getY(), bottom, plot.getBottom()));
    g.fillRect (plot);
}

void AnalyzerView::fillVignette (juce::Graphics& g) const
{
    const auto centre = plot.getCentre();
    const auto halfDiagonal = std::hypot (plot.getWidth(), plot.getHeight()) * 0.5f;
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, centre, theme.background.withAlpha (0.28f),
                                             centre.translated (halfDiagonal, 0.0f), true));
    g.fillRect (plot);
}

const AnalyzerView::VignettedTrace& AnalyzerView::vignettedTrace (juce::Colour opaque, bool withFill) const
{
    // Traces are cached by opaque colour and found by linear search; paint clears the list
    // whenever the ground key changes.
    auto found = std::find_if (vignettedTraces.begin(), vignettedTraces.end(), [opaque] (const auto& t) { return t.colour == opaque; });

    if (found == vignettedTraces.end())
    {
        // The colour as it shows under the vignette, pixel by pixel.
        const auto area = plot.toNearestInt();
        // field is the opaque colour with the vignette painted over it, in plot coordinates
        // through the shifted origin.
        VignettedTrace trace { opaque, juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType()), {} };
        juce::Graphics fg (trace.field);
        fg.setOrigin (-area.getPosition());
        fg.setColour (opaque);
        fg.fillRect (area);
        fillVignette (fg);
        vignettedTraces.push_back (std::move (trace));
        found = std::prev (vignettedTraces.end());
    }

    if (withFill && ! found->fill.isValid())
    {
        // The fill's fade from top to bottom, taken from the gradient it replaces, over the vignetted colour.
        const auto area = plot.toNearestInt();
        // A one-pixel column renders the same gradient the plain fill uses, so its alpha can be
        // read row by row.
        juce::Image fade (juce::Image::ARGB, 1, area.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics fadeGraphics (fade);
            fadeGraphics.setOrigin ({ 0, -area.getY() });
            fadeGraphics.setGradientFill (juce::ColourGradient::vertical (opaque.withAlpha (0.35f), plot.getY(), opaque.withAlpha (0.0f), plot.getBottom()));
            fadeGraphics.fillRect (0, area.getY(), 1, area.getHeight());
        }

        juce::Image fill (juce::Image::ARGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
        const juce::Image::BitmapData from (found->field, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (fill, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            const auto alpha = fade.getPixelAt (0, y).getAlpha();

            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto* src = reinterpret_cast<const juce::PixelRGB*> (from.getPixelPointer (x, y));
                // Each fill pixel takes the vignetted colour with its row's fade alpha,
                // premultiplied as ARGB images store it.
                juce::PixelARGB pixel (alpha, src->getRed(), src->getGreen(), src->getBlue());
                pixel.premultiply();
                *reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (x, y)) = pixel;
            }
        }

        found->fill = fill;
    }

    return *found;
}

void AnalyzerView::paint (juce::Graphics& g)
{
    const auto lighter = currentGround == AnalyzerGround::lighter;
    const auto top = lighter ? theme.panel.brighter (0.16f) : theme.panel.brighter (0.03f);
    const auto bottom = lighter ? theme.panel.brighter (0.06f) : theme.panel;
    const auto area = plot.toNearestInt();
    // The cache is used only for a non-empty plot on whole pixels; otherwise everything is drawn
    // directly.
    const auto cacheable = ! area.isEmpty() && area.toFloat() == plot;
    // The key covers everything drawn into the ground image: geometry, colours, range and sample
    // rate.
    const KeptLayersKey key { plot, top, bottom, theme.background, theme.grid, theme.textDim, displayRangeDb, sampleRate };

    if (cacheable && ! (key == keptLayersKey))
    {
        keptLayersKey = key;
        // The vignetted trace images depend on the same plot and background, so they are rebuilt
        // with the ground.
        vignettedTraces.clear();
        // Opaque: drawn as a plain copy rather than a blend.
        groundImage = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics groundGraphics (groundImage);
        groundGraphics.setOrigin (-area.getPosition());
        fillGround (groundGraphics);
        paintGrid (groundGraphics);
        fillVignette (groundGraphics);
        groundArgb = makeOpaqueArgbCopy (groundImage);
    }

    const auto traced = frameShown && frame.traceCount > 0;

    if (cacheable)
    {
        // On the cached path the vignette is already in the image, so the traces use pre-vignetted
        // images to look as if they lay beneath it. The direct path instead paints the vignette
        // last, over the traces.
        drawOpaqueImageAt (g, groundImage, groundArgb, area.getPosition());

        if (traced)
            paintTraces (g, true);
    }
    else
    {
        fillGround (g);
        paintGrid (g);

        if (traced)
            paintTraces (g, false);

        fillVignette (g);
    }

    // The message is placed starting at the plot's middle, with its height cut by a sixth.
    // Example: a height of 300 gives a box from 150 down, 100 px tall.
    if (isProcessingDisplayEnabled (*this) && (! frameShown || loudestDb < -100.0f))
    {
        const auto h = juce::roundToInt (plot.getHeight());
        g.setColour (theme.textDim);
        g.setFont (makeUiFont (12.5f));
        g.drawText ("No signal", juce::Rectangle<float> (plot.getX(), plot.getY() + (float) (h / 2), plot.getWidth(), (float) std::max (0, h - h / 2 - h / 6)),
                    juce::Justification::centred, false);
    }
}

void AnalyzerView::paintGrid (juce::Graphics& g) const
{
    g.setFont (makeUiFont (9.5f));

    // Lines run from the display's low edge to the top frequency the display shows at the current
    // rate.
    for (const auto& line : model::frequencyGridLines (qn::plugin::eqDisplayLowHz, qn::plugin::eqDisplayTopHz (sampleRate)))
    {
        const auto x = xForFrequency (line.value);
        g.setColour (theme.grid.withAlpha (line.major ? 0.5f : 0.3f));
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        g.setColour (theme.textDim.withAlpha (line.major ? 0.85f : 0.5f));
        // Labels are 40 px wide and centred on the line. They are clamped so they stay inside the
        // plot, with 60 px kept free at the right edge.
        const auto labelX = juce::jlimit (plot.getX(), plot.getRight() - 60.0f, x - 20.0f);
        g.drawText (line.label, juce::Rectangle<float> (labelX, plot.getBottom() - 14.0f, 40.0f, 14.0f), juce::Justification::centred, false);
    }

    for (const auto& line : model::levelGridLines (displayRangeDb))
    {
        const auto y = yForLevel ((float) line.value);
        g.setColour (theme.grid.withAlpha (0.38f));
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (theme.textDim.withAlpha (0.75f));
        // Each label is centred on its line and clamped to stay within the plot's height.
        const auto labelY = juce::jlimit (plot.getY(), plot.getBottom() - 14.0f, y - 7.0f);
        g.drawText (line.label, juce::Rectangle<float> (plot.getX() + 3.0f, labelY, 40.0f, 14.0f), juce::Justification::centredLeft, false);
    }
}

void AnalyzerView::paintTraces (juce::Graphics& g, bool vignetted) const
{
    const auto traces = std::min (frame.traceCount, AnalyzerFrame::maxTraces);
    const auto showAverage = currentTraceMode == 0 || currentTraceMode == 2;
    const auto showPeak = currentTraceMode == 1 || currentTraceMode == 2;
    const auto origin = juce::AffineTransform::translation (plot.getPosition());

    // Input traces first, so that they lie underneath the output and delta traces.
    for (const auto inputPass : { true, false })
    {
        for (int t = 0; t < traces; ++t)
        {
            const auto trace = frame.traces[(size_t) t];

            // The first pass draws only input taps and the second pass everything else.
            if ((trace.tap == 0) != inputPass)
                continue;

            const auto colour = traceColour (theme, trace);
            // Only non-input traces get a fill, and only while averages are shown and the filled
            // toggle is on.
            const auto withFill = showAverage && filled && trace.tap != 0;
            // The opaque colour is used as the cache key, and the stroke's own alpha is applied
            // later as an opacity.
            const auto* kept = vignetted ? &vignettedTrace (colour.withAlpha (1.0f), withFill) : nullptr;

            const auto stroke = [&] (const juce::Path& path, juce::Colour strokeColour)
            {
                if (kept != nullptr)
                {
                    // The stroke paints with the vignetted field image, shifted to the plot
                    // origin, at the stroke colour's alpha.
                    juce::FillType fill (kept->field, origin);
                    fill.setOpacity (strokeColour.getFloatAlpha());
                    g.setFillType (fill);
                }
                else
                {
                    g.setColour (strokeColour);
                }

                g.strokePath (path, juce::PathStrokeType (1.5f));
            };

            if (showAverage)
            {
                auto path = curvePath (displayCurve (t, false));

                if (withFill)
                {
                    auto area = path;
                    // The average curve is closed down to the plot bottom at the last and first
                    // frequencies to form the fill region.
                    area.lineTo (xForFrequency (frame.frequencies.back()), plot.getBottom());
                    area.lineTo (xForFrequency (frame.frequencies.front()), plot.getBottom());
                    area.closeSubPath();

                    if (kept != nullptr)
                    {
                        // A clip and a plain image draw: an image fill type would take the tiling path.
                        const juce::Graphics::ScopedSaveState saved (g);
                        g.reduceClipRegion (area);
                        g.setOpacity (1.0f);
                        g.drawImageAt (kept->fill, juce::roundToInt (plot.getX()), juce::roundToInt (plot.getY()));
                    }
                    else
                    {
                        g.setGradientFill (juce::ColourGradient::vertical (colour.withAlpha (0.35f), plot.getY(), colour.withAlpha (0.0f), plot.getBottom()));
                        g.fillPath (area);
                    }
                }

                stroke (path, colour);
            }

            if (showPeak)
                stroke (curvePath (displayCurve (t, true)), colour.withMultipliedAlpha (0.7f));
        }
    }
}

void AnalyzerView::paintOverChildren (juce::Graphics& g)
{
    // The focus outline is drawn last, over the gear and popover.
    paintFocusOutline (g, *this, theme);
}

} // namespace qn::ui
