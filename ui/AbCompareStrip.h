#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qn::ui
{

/** The A/B compare control: an "A / B" flip button showing the side being edited and a two-step
    "Copy" button that copies that side onto the other after a confirming click. It knows nothing of
    states: the owner wires onFlip, onCopy and isA, then calls refresh() once; the strip also polls
    isA at 10 Hz so side changes made elsewhere show. Keeps a pointer to the owner's Theme. */
class AbCompareStrip : public juce::Component, public juce::Timer
{
public:
    /** The flip button: draws the dim caption (when set) and the active side's letter bright. */
    class FlipButton : public juce::TextButton
    {
    public:
        explicit FlipButton (const Theme& theme);

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        bool aShown = true;
        juce::String caption;

    private:
        const Theme* theme;
    };

    explicit AbCompareStrip (const Theme& theme);
    ~AbCompareStrip() override;

    /** Called when the flip button is clicked. */
    std::function<void()> onFlip;
    /** Called when a copy is confirmed. */
    std::function<void()> onCopy;
    /** True while side A is being edited; an empty function counts as true. */
    std::function<bool()> isA;
    /** Millisecond clock of the confirmation timing (wraps like the system counter). */
    std::function<juce::uint32()> clock;

    /** Re-reads isA and updates the flip button; a side change cancels an armed copy. */
    void refresh();

    /** Returns an armed copy button to "Copy". */
    void disarmCopy();

    /** Names what is compared: the flip button draws the caption before the letters. */
    void setCaption (const juce::String& caption);

    /** Replaces the flip button's tooltip. */
    void setFlipTooltip (const juce::String& tooltip);

    /** True while the copy button waits for its confirming click. */
    [[nodiscard]] bool isCopyArmed() const noexcept { return armed; }

    [[nodiscard]] FlipButton& getFlipButton() noexcept { return flipButton; }
    [[nodiscard]] juce::TextButton& getCopyButton() noexcept { return copyButton; }

    void visibilityChanged() override;
    void resized() override;
    void timerCallback() override;

private:
    void flipClicked();
    void copyClicked();
    void tintCopyButton();
    [[nodiscard]] bool hasExpired (juce::uint32 now) const noexcept;

    const Theme* theme;
    FlipButton flipButton;
    juce::TextButton copyButton { "Copy" };
    bool armed = false;
    juce::uint32 armTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbCompareStrip)
};

} // namespace qn::ui
