// Renders the shared widgets in two themes into ui-gallery.png beside the test executable, for a
// person to look at. Run: xvfb-run -a ctest -R Gallery (in the build folder).

#include "ui/AbCompareStrip.h"
#include "ui/BrandLockup.h"
#include "ui/CaptionLabel.h"
#include "ui/InstancePanel.h"
#include "ui/InterfaceFonts.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/LayoutHelpers.h"
#include "ui/MeterBar.h"
#include "ui/MeterPanel.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
/** A button that paints as if hovered or pressed, so the gallery can show those states. */
struct StateButton : juce::TextButton
{
    // hover and down only force the painted state; the button's real state is untouched.
    StateButton (const juce::String& text, bool hover = false, bool down = false)
        : juce::TextButton (text), forceHover (hover), forceDown (down)
    {
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        // ORs the forced flags into the real ones, so a static render shows hover or press without
        // a mouse.
        juce::TextButton::paintButton (g, highlighted || forceHover, down || forceDown);
    }

    bool forceHover, forceDown;
};

/** An open popup menu, drawn item by item through the look-and-feel as the framework would. */
struct PopupPreview : juce::Component
{
    // One drawn line of the preview: a separator, a section header, or an item with its flags and
    // shortcut text.
    struct Row
    {
        juce::String text;
        bool separator, header, active, highlighted, ticked, subMenu;
        juce::String shortcut;
    };

    // Builds an ordinary item; its parameters come in a different order from Row's fields, so the
    // braces place them as separator, header, active, highlighted, ticked, subMenu.
    static Row item (juce::String text, bool highlighted = false, bool ticked = false, bool active = true, bool subMenu = false, juce::String shortcut = {})
    {
        return { std::move (text), false, false, active, highlighted, ticked, subMenu, std::move (shortcut) };
    }

    // One row for each look: header, ticked, highlighted, inactive, separator, submenu arrow and
    // shortcut.
    std::vector<Row> rows {
        { "Theme", false, true, true, false, false, false, {} },
        item ("Aqua", false, true),
        item ("Amber", true),
        item ("Neutral", false, false, false),
        { {}, true, false, true, false, false, false, {} },
        item ("Window size", false, false, true, true),
        item ("Reset band", false, false, true, false, "Ctrl+R"),
    };

    // Adds the look-and-feel's border on both sides to each row's ideal height at a standard
    // height of 24. It uses the same size calls as paint, so the component fits its rows exactly.
    int idealHeight (juce::LookAndFeel& lf) const
    {
        const juce::PopupMenu::Options options;
        int total = 2 * lf.getPopupMenuBorderSizeWithOptions (options);
        for (const auto& row : rows)
        {
            int w = 0, h = 0;
            if (row.header)
                lf.getIdealPopupMenuSectionHeaderSizeWithOptions (row.text, 24, w, h, options);
            else
                lf.getIdealPopupMenuItemSizeWithOptions (row.text, row.separator, 24, w, h, options);
            total += h;
        }
        return total;
    }

    void paint (juce::Graphics& g) override
    {
        auto& lf = getLookAndFeel();
        const juce::PopupMenu::Options options;
        lf.drawPopupMenuBackground (g, getWidth(), getHeight());

        const auto border = lf.getPopupMenuBorderSizeWithOptions (options);
        // Rows are cut in order from the top of the border-reduced area, each as tall as the
        // look-and-feel asks; headers use the section-header drawing and skip item drawing.
        auto area = getLocalBounds().reduced (border);

        for (const auto& row : rows)
        {
            int w = 0, h = 0;
            if (row.header)
            {
                lf.getIdealPopupMenuSectionHeaderSizeWithOptions (row.text, 24, w, h, options);
                lf.drawPopupMenuSectionHeader (g, area.removeFromTop (h), row.text);
                continue;
            }

            lf.getIdealPopupMenuItemSizeWithOptions (row.text, row.separator, 24, w, h, options);
            lf.drawPopupMenuItem (g, area.removeFromTop (h), row.separator, row.active, row.highlighted, row.ticked, row.subMenu, row.text, row.shortcut, nullptr, nullptr);
        }
    }
};

/** A steady stereo signal for the meter panel. */
struct SteadyMeterSource : MeterSource
{
    // Two channels with fixed peaks; output channel 0 sits at 1.0, so one bar reads full.
    int meterChannelCount() const noexcept override { return 2; }
    float inputPeak (int ch) const noexcept override { return ch == 0 ? 0.5f : 0.35f; }
    float outputPeak (int ch) const noexcept override { return ch == 0 ? 1.0f : 0.7f; }
};

/** A knob with its caption and value label, as the module editors lay them out. */
struct KnobCell : juce::Component
{
    // Knob and value label use the shared KnobLookAndFeel, while the caption inherits the board's
    // look-and-feel.
    KnobCell (KnobLookAndFeel& lf, const juce::String& name, double value, const juce::String& valueText)
        : caption ("c", name)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setValue (value, juce::dontSendNotification);
        knob.setLookAndFeel (&lf);
        valueLabel.setLookAndFeel (&lf);
        valueLabel.setText (valueText, juce::dontSendNotification);
        valueLabel.setJustificationType (juce::Justification::centred);
        valueLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        caption.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
        addAndMakeVisible (knob);
        addAndMakeVisible (valueLabel);
    }

    // Clears the look-and-feel pointers the constructor set.
    ~KnobCell() override
    {
        knob.setLookAndFeel (nullptr);
        valueLabel.setLookAndFeel (nullptr);
    }

    void resized() override
    {
        // Caption takes 16 px on top, the value 16 px at the bottom, and the knob the rest.
        auto area = getLocalBounds();
        caption.setBounds (area.removeFromTop (16));
        valueLabel.setBounds (area.removeFromBottom (16));
        knob.setBounds (area);
    }

    CaptionLabel caption;
    juce::Slider knob;
    juce::Label valueLabel;
};

/** One theme's worth of widgets on the editor background. */
class ThemeBoard : public juce::Component
{
public:
    // Members initialise in declaration order, so theme exists before lookAndFeel and title are
    // built.
    ThemeBoard (ThemeId id, bool muted)
        : theme (makeTheme (id, muted)), title ("title", themeNames[(size_t) id] + (muted ? " (muted)" : ""))
    {
        // Theme colours go into the look-and-feel before it is installed on the board and so on
        // every child without its own.
        lookAndFeel.applyThemeColours();
        setLookAndFeel (&lookAndFeel);

        addCaption (title);
        for (auto* c : { &buttonsCaption, &pillsCaption, &comboCaption, &sliderCaption, &menuCaption })
            addCaption (*c);

        // Sets a style flag property when one is given, then the toggle and enabled state, and
        // shows the button.
        const auto addButton = [this] (StateButton& b, const juce::Identifier* flag, bool on, bool enabled)
        {
            if (flag != nullptr)
                b.getProperties().set (*flag, true);
            b.setToggleState (on, juce::dontSendNotification);
            b.setEnabled (enabled);
            addAndMakeVisible (b);
        };

        addButton (plainOff, nullptr, false, true);
        addButton (plainOn, nullptr, true, true);
        addButton (plainHover, nullptr, false, true);
        addButton (plainDisabled, nullptr, false, false);
        addButton (roundButton, &styleFlags::round, false, true);
        addButton (quietButton, &styleFlags::quiet, false, true);
        addButton (quietHover, &styleFlags::quiet, false, true);
        addButton (segmentA, &styleFlags::segment, true, true);
        addButton (segmentB, &styleFlags::segment, false, true);
        addButton (segmentC, &styleFlags::segment, false, true);
        // Connected edges make the three segment buttons draw as one joined group.
        segmentA.setConnectedEdges (juce::Button::ConnectedOnRight);
        segmentB.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        segmentC.setConnectedEdges (juce::Button::ConnectedOnLeft);

        addButton (pillOn, &styleFlags::toggle, true, true);
        addButton (pillOff, &styleFlags::toggle, false, true);
        addButton (pillHover, &styleFlags::toggle, false, true);
        addButton (pillDisabled, &styleFlags::toggle, true, false);
        // pillNarrow gets only 58 px in resized, less than its caption needs, to show that case.
        addButton (pillNarrow, &styleFlags::toggle, true, true);

        fillThemeCombo (themeCombo, { id, muted });
        addAndMakeVisible (themeCombo);
        quietCombo.addItem ("1/3 octave", 1);
        quietCombo.setSelectedId (1, juce::dontSendNotification);
        quietCombo.getProperties().set (styleFlags::quiet, true);
        addAndMakeVisible (quietCombo);

        for (auto* s : { &slider, &sliderDisabled })
        {
            s->setSliderStyle (juce::Slider::LinearHorizontal);
            s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            s->setRange (0.0, 1.0);
            addAndMakeVisible (*s);
        }
        slider.setValue (0.62, juce::dontSendNotification);
        sliderDisabled.setValue (0.35, juce::dontSendNotification);
        sliderDisabled.setEnabled (false);

        addAndMakeVisible (popup);

        for (auto* c : { &knobsCaption, &abCaption, &instancesCaption, &metersCaption })
            addCaption (*c);

        // Threshold sits at 0.5 with a detection level of 0.55, release at 0.6 with 0.3; the knobs
        // caption calls these detection reached and below.
        knobThreshold.knob.getProperties().set (detectionLevelNormProperty, 0.55f);
        knobRelease.knob.getProperties().set (detectionLevelNormProperty, 0.3f);
        knobInactive.knob.getProperties().set (styleFlags::inactiveKnob, true);
        knobDisabled.setEnabled (false);
        for (auto* k : { &knobThreshold, &knobRelease, &knobGain, &knobInactive, &knobDisabled, &knobSmallA, &knobSmallB, &knobSmallC })
            addAndMakeVisible (*k);

        for (auto* strip : { &abStrip, &abArmed, &abCaptioned })
        {
            // A fixed clock keeps every render the same.
            strip->clock = [] { return (juce::uint32) 1000; };
            addAndMakeVisible (*strip);
        }
        // abArmed reports B active, is refreshed, then its copy button is clicked, so it paints
        // armed.
        abArmed.isA = [] { return false; };
        abArmed.refresh();
        abArmed.getCopyButton().onClick();
        abCaptioned.setCaption ("Vorn");
        abCaptioned.refresh();

        lockup.setVersion ("1.0.0");
        addAndMakeVisible (lockup);
        addAndMakeVisible (smallLockup);

        const std::vector<qn::directory::InstanceRow> rows {
            { instanceIds[0], "Lead Vox", 0xffff5252u, true },
            { instanceIds[1], "Drum Bus", 0, false },
            { instanceIds[2], "#3", 0, false },
            { instanceIds[3], "A much longer track name than fits", 0, false },
        };
        // The lambda holds its own copy of rows, so the provider outlives this constructor.
        instances.setRowsProvider ([rows] { return rows; });
        instances.refresh();
        // The second row is marked current and the third selected.
        instances.setCurrentInstance (instanceIds[1]);
        instances.setSelectedRow (2);
        addAndMakeVisible (instances);

        for (auto* m : { &meters, &monoMeters })
        {
            // A clock stuck at zero and one direct timerCallback give the meters a reading to
            // paint without a running message loop.
            m->clock = [] { return 0.0; };
            m->timerCallback();
        }
        addAndMakeVisible (meters);
        addAndMakeVisible (monoMeters);

        setSize (boardWidth, 600);
    }

    ~ThemeBoard() override
    {
        // Stops both panels' timers before the board and its look-and-feel are torn down.
        meters.stopTimer();
        monoMeters.stopTimer();
        setLookAndFeel (nullptr);
    }

    // Shared by setSize and the test's sheet width.
    static constexpr int boardWidth = 1000;

    void paint (juce::Graphics& g) override { g.fillAll (theme.background); }

    void resized() override
    {
        // 20 px side margins and 14 px top and bottom; the left column takes 560 px and the right
        // column starts 30 px after it.
        auto area = getLocalBounds().reduced (20, 14);
        title.setBounds (area.removeFromTop (20));
        area.removeFromTop (6);

        auto left = area.removeFromLeft (560);
        auto right = area.withTrimmedLeft (30);

        buttonsCaption.setBounds (left.removeFromTop (18));
        auto row = left.removeFromTop (28);
        for (auto* b : { &plainOff, &plainOn, &plainHover, &plainDisabled })
        {
            b->setBounds (row.removeFromLeft (82));
            row.removeFromLeft (8);
        }
        roundButton.setBounds (row.removeFromLeft (80));

        left.removeFromTop (10);
        row = left.removeFromTop (28);
        quietButton.setBounds (row.removeFromLeft (80));
        row.removeFromLeft (8);
        quietHover.setBounds (row.removeFromLeft (80));
        row.removeFromLeft (24);
        for (auto* b : { &segmentA, &segmentB, &segmentC })
            b->setBounds (row.removeFromLeft (64));

        left.removeFromTop (14);
        pillsCaption.setBounds (left.removeFromTop (18));
        row = left.removeFromTop (26);
        for (auto* b : { &pillOn, &pillOff, &pillHover, &pillDisabled })
        {
            // Each pill gets its computed width, rounded up, plus 6 px.
            b->setBounds (row.removeFromLeft ((int) std::ceil (toggleButtonWidth (b->getButtonText(), 26.0f)) + 6));
            row.removeFromLeft (8);
        }
        pillNarrow.setBounds (row.removeFromLeft (58));

        left.removeFromTop (14);
        comboCaption.setBounds (left.removeFromTop (18));
        row = left.removeFromTop (28);
        themeCombo.setBounds (row.removeFromLeft (170));
        row.removeFromLeft (12);
        quietCombo.setBounds (row.removeFromLeft (130));

        left.removeFromTop (14);
        sliderCaption.setBounds (left.removeFromTop (18));
        row = left.removeFromTop (22);
        slider.setBounds (row.removeFromLeft (250));
        row.removeFromLeft (20);
        sliderDisabled.setBounds (row.removeFromLeft (200));

        menuCaption.setBounds (right.removeFromTop (18));
        // The popup gets the height its rows need from idealHeight.
        popup.setBounds (right.getX(), right.getY() + 4, 230, popup.idealHeight (lookAndFeel));

        left.removeFromTop (18);
        knobsCaption.setBounds (left.removeFromTop (18));
        row = left.removeFromTop (96);
        for (auto* k : { &knobThreshold, &knobRelease, &knobGain, &knobInactive, &knobDisabled })
        {
            k->setBounds (row.removeFromLeft (76));
            row.removeFromLeft (6);
        }
        for (auto* k : { &knobSmallA, &knobSmallB, &knobSmallC })
            k->setBounds (row.removeFromLeft (44).withSizeKeepingCentre (44, 66));

        left.removeFromTop (16);
        abCaption.setBounds (left.removeFromTop (18));
        row = left.removeFromTop (26);
        abStrip.setBounds (row.removeFromLeft (146));
        row.removeFromLeft (20);
        abArmed.setBounds (row.removeFromLeft (146));
        row.removeFromLeft (20);
        // The slot is 146 px, but the captioned strip is widened to 200 px to fit its caption.
        abCaptioned.setBounds (row.removeFromLeft (146).withWidth (200));

        left.removeFromTop (16);
        row = left.removeFromTop (44);
        lockup.setBounds (row.removeFromLeft (lockup.preferredWidth (44)));
        row.removeFromLeft (30);
        // The small lockup is 26 px high, centred vertically in the 44 px row.
        smallLockup.setBounds (row.removeFromLeft (smallLockup.preferredWidth (26)).withSizeKeepingCentre (smallLockup.preferredWidth (26), 26));

        // The lower right area starts 24 px below the popup.
        auto lower = right.withTrimmedTop (popup.getHeight() + 24);
        auto instancesArea = lower.removeFromLeft (160);
        instancesCaption.setBounds (instancesArea.removeFromTop (18));
        instances.setBounds (instancesArea.removeFromTop (150));

        lower.removeFromLeft (16);
        metersCaption.setBounds (lower.removeFromTop (18));
        auto meterRow = lower.removeFromTop (190);
        meters.setBounds (meterRow.removeFromLeft (92));
        meterRow.removeFromLeft (14);
        monoMeters.setBounds (meterRow.removeFromLeft (80));
    }

    // Must stay declared before lookAndFeel and knobLookAndFeel, which are built from it.
    Theme theme;
    StudioGlassLookAndFeel lookAndFeel { theme };

    /** The knobs whose value arc shows in the accent. */
    std::vector<juce::Slider*> litKnobs() { return { &knobThreshold.knob, &knobRelease.knob, &knobGain.knob, &knobSmallA.knob, &knobSmallB.knob }; }
    /** Inactive, disabled and at its stop: no accent at all. */
    std::vector<juce::Slider*> unlitKnobs() { return { &knobInactive.knob, &knobDisabled.knob, &knobSmallC.knob }; }
    std::vector<MeterPanel*> meterPanels() { return { &meters, &monoMeters }; }

private:
    void addCaption (CaptionLabel& label)
    {
        addAndMakeVisible (label);
    }

    CaptionLabel title;
    CaptionLabel buttonsCaption { "c", "Buttons: off, on, hovered, disabled, round" };
    CaptionLabel pillsCaption { "c", "Pill toggles: on, off, hovered, disabled, too narrow" };
    CaptionLabel comboCaption { "c", "Combo boxes" };
    CaptionLabel sliderCaption { "c", "Linear sliders" };
    CaptionLabel menuCaption { "c", "Open popup menu" };
    CaptionLabel knobsCaption { "c", "Knobs: detection reached, below, plain, inactive, disabled, small" };
    CaptionLabel abCaption { "c", "A/B strip: A active, B active with copy armed, captioned" };
    CaptionLabel instancesCaption { "c", "Instance panel" };
    CaptionLabel metersCaption { "c", "Meters" };

    StateButton plainOff { "Reset" }, plainOn { "Analyzer" }, plainHover { "Hovered", true }, plainDisabled { "Disabled" };
    StateButton roundButton { "Round" }, quietButton { "Quiet" }, quietHover { "Quiet", true };
    StateButton segmentA { "Stereo" }, segmentB { "Mid" }, segmentC { "Side", true };
    StateButton pillOn { "Dynamics" }, pillOff { "Auto Gain" }, pillHover { "Link", true }, pillDisabled { "Listen" }, pillNarrow { "Compensate" };
    juce::ComboBox themeCombo, quietCombo;
    juce::Slider slider, sliderDisabled;
    PopupPreview popup;

    KnobLookAndFeel knobLookAndFeel { theme };
    KnobCell knobThreshold { knobLookAndFeel, "Threshold", 0.5, "-24.0 dB" };
    KnobCell knobRelease { knobLookAndFeel, "Release", 0.6, "150 ms" };
    KnobCell knobGain { knobLookAndFeel, "Out Gain", 0.75, "+3.5 dB" };
    KnobCell knobInactive { knobLookAndFeel, "Range", 0.4, "12.0 dB" };
    KnobCell knobDisabled { knobLookAndFeel, "Knee", 0.3, "6.0 dB" };
    KnobCell knobSmallA { knobLookAndFeel, "Mix", 1.0, "100%" };
    KnobCell knobSmallB { knobLookAndFeel, "Drive", 0.35, "35%" };
    KnobCell knobSmallC { knobLookAndFeel, "Tone", 0.0, "0" };

    AbCompareStrip abStrip { theme }, abArmed { theme }, abCaptioned { theme };
    BrandLockup lockup { theme, "EQ" };
    BrandLockup smallLockup { theme, "Vorn" };

    std::array<juce::Uuid, 4> instanceIds;
    InstancePanel instances { theme };

    SteadyMeterSource steady;
    MeterPanel meters { steady, theme };
    // The same peaks on one channel, for the mono meter panel.
    struct MonoSource : SteadyMeterSource
    {
        int meterChannelCount() const noexcept override { return 1; }
    } mono;
    MeterPanel monoMeters { mono, theme };
};

// Paints a plain board and a muted board into one image, stacked vertically. It checks each
// child's area for drawing, the accent on lit knobs only, and the meter colour in the panels, then
// writes the image out.
TEST (Gallery, RendersTheWidgetsInTwoThemes)
{
    ThemeBoard aqua (ThemeId::aqua, false);
    ThemeBoard amber (ThemeId::amber, true);

    // The sheet is one board wide and both boards high, cleared to transparent.
    juce::Image sheet (juce::Image::ARGB, ThemeBoard::boardWidth, aqua.getHeight() + amber.getHeight(), true, juce::SoftwareImageType());
    std::vector<std::pair<ThemeBoard*, int>> placed;
    {
        juce::Graphics g (sheet);
        auto y = 0;

        for (auto* board : { &aqua, &amber })
        {
            // Each board fills its own strip of the sheet only.
            juce::Graphics::ScopedSaveState state (g);
            // Clipping and moving the origin confine each board to its own strip, so neither
            // paints over the other.
            g.reduceClipRegion (0, y, board->getWidth(), board->getHeight());
            g.setOrigin (0, y);
            board->paintEntireComponent (g, true);
            placed.emplace_back (board, y);
            y += board->getHeight();
        }
    }

    for (auto [board, top] : placed)
    {
        SCOPED_TRACE (board->theme.muted ? "muted board" : "board");
        // Maps a child's bounds within the board into sheet coordinates by shifting them down by
        // that board's top; the init-capture gives the lambda its own copy of top.
        const auto at = [&, top = top] (juce::Component& c) { return test::boundsWithin (*board, c).translated (0, top); };

        // Every tile holds a drawing, not just the board's background.
        for (auto* tile : board->getChildren())
            EXPECT_TRUE (test::drawnOver (sheet, at (*tile), board->theme.background, 0.005f)) << typeid (*tile).name() << " '" << tile->getName() << "'";

        // Lit knobs must show the theme accent in their area.
        for (auto* knob : board->litKnobs())
            EXPECT_TRUE (test::showsColour (sheet, at (*knob), board->theme.accent, 10)) << "lit knob";

        for (auto* knob : board->unlitKnobs())
        {
            // Unlit knobs must still draw over the background but show no accent.
            EXPECT_TRUE (test::drawnOver (sheet, at (*knob), board->theme.background, 0.1f)) << "unlit knob";
            EXPECT_FALSE (test::showsColour (sheet, at (*knob), board->theme.accent, 1, 12)) << "unlit knob";
        }

        // The steady signal fills the meters' bars.
        for (auto* panel : board->meterPanels())
            EXPECT_TRUE (test::showsColour (sheet, at (*panel), board->theme.meter, 100, 50)) << "meters";
    }

    // Saves the sheet as ui-gallery.png for a person to inspect.
    test::writeAndReportPicture (sheet, "ui-gallery.png", "gallery");
}

} // namespace
} // namespace qn::ui
