// Renders the shared widgets in two themes into ui-gallery.png beside the test executable, for a
// person to look at. Run: xvfb-run -a ctest -R Gallery (in the build folder).

#include "ui/CaptionLabel.h"
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
/** A button that paints as if hovered or pressed, so the gallery can show those states. */
struct StateButton : juce::TextButton
{
    StateButton (const juce::String& text, bool hover = false, bool down = false)
        : juce::TextButton (text), forceHover (hover), forceDown (down)
    {
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        juce::TextButton::paintButton (g, highlighted || forceHover, down || forceDown);
    }

    bool forceHover, forceDown;
};

/** An open popup menu, drawn item by item through the look-and-feel as the framework would. */
struct PopupPreview : juce::Component
{
    struct Row
    {
        juce::String text;
        bool separator, header, active, highlighted, ticked, subMenu;
        juce::String shortcut;
    };

    static Row item (juce::String text, bool highlighted = false, bool ticked = false, bool active = true, bool subMenu = false, juce::String shortcut = {})
    {
        return { std::move (text), false, false, active, highlighted, ticked, subMenu, std::move (shortcut) };
    }

    std::vector<Row> rows {
        { "Theme", false, true, true, false, false, false, {} },
        item ("Aqua", false, true),
        item ("Amber", true),
        item ("Neutral", false, false, false),
        { {}, true, false, true, false, false, false, {} },
        item ("Window size", false, false, true, true),
        item ("Reset band", false, false, true, false, "Ctrl+R"),
    };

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

/** One theme's worth of widgets on the editor background. */
class ThemeBoard : public juce::Component
{
public:
    ThemeBoard (ThemeId id, bool muted)
        : theme (makeTheme (id, muted)), title ("title", themeNames[(size_t) id] + (muted ? " (muted)" : ""))
    {
        lookAndFeel.applyThemeColours();
        setLookAndFeel (&lookAndFeel);

        addCaption (title);
        for (auto* c : { &buttonsCaption, &pillsCaption, &comboCaption, &sliderCaption, &menuCaption })
            addCaption (*c);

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
        segmentA.setConnectedEdges (juce::Button::ConnectedOnRight);
        segmentB.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        segmentC.setConnectedEdges (juce::Button::ConnectedOnLeft);

        addButton (pillOn, &styleFlags::toggle, true, true);
        addButton (pillOff, &styleFlags::toggle, false, true);
        addButton (pillHover, &styleFlags::toggle, false, true);
        addButton (pillDisabled, &styleFlags::toggle, true, false);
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
        setSize (boardWidth, 310);
    }

    ~ThemeBoard() override { setLookAndFeel (nullptr); }

    static constexpr int boardWidth = 900;

    void paint (juce::Graphics& g) override { g.fillAll (theme.background); }

    void resized() override
    {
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
        popup.setBounds (right.getX(), right.getY() + 4, 230, popup.idealHeight (lookAndFeel));
    }

    Theme theme;
    StudioGlassLookAndFeel lookAndFeel { theme };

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

    StateButton plainOff { "Reset" }, plainOn { "Analyzer" }, plainHover { "Hovered", true }, plainDisabled { "Disabled" };
    StateButton roundButton { "Round" }, quietButton { "Quiet" }, quietHover { "Quiet", true };
    StateButton segmentA { "Stereo" }, segmentB { "Mid" }, segmentC { "Side", true };
    StateButton pillOn { "Dynamics" }, pillOff { "Auto Gain" }, pillHover { "Link", true }, pillDisabled { "Listen" }, pillNarrow { "Compensate" };
    juce::ComboBox themeCombo, quietCombo;
    juce::Slider slider, sliderDisabled;
    PopupPreview popup;
};

TEST (Gallery, RendersTheWidgetsInTwoThemes)
{
    ThemeBoard aqua (ThemeId::aqua, false);
    ThemeBoard amber (ThemeId::amber, true);

    juce::Image sheet (juce::Image::ARGB, ThemeBoard::boardWidth, aqua.getHeight() + amber.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        auto y = 0;

        for (auto* board : { &aqua, &amber })
        {
            // Each board fills its own strip of the sheet only.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (0, y, board->getWidth(), board->getHeight());
            g.setOrigin (0, y);
            board->paintEntireComponent (g, true);
            y += board->getHeight();
        }
    }

    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("ui-gallery.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }

    EXPECT_GT (file.getSize(), 10000);
    std::cout << "gallery: " << file.getFullPathName() << std::endl;
}

} // namespace
} // namespace qn::ui
