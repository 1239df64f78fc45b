/*
 * Implements a strip of two buttons for comparing two settings sides: a flip button that paints "A
 * / B" with the active side bright, and a copy button that needs a confirming second click. The
 * strip learns the active side from the isA callback, polled by a 10 Hz timer and after each
 * click; when the side changes it repaints and drops any pending copy. The first copy click arms
 * it, tinting the button in the theme's clip colour and asking for the target side. A later click
 * after the double-click delay calls onCopy. Arming lapses after three seconds, on a flip, on a
 * side change, or when the strip is hidden.
 */
#include "ui/AbCompareStrip.h"

#include "ui/InterfaceFonts.h"

namespace qn::ui
{
namespace
{
// An armed copy gives up after this long without a confirming click.
constexpr juce::uint32 armedLifetimeMs = 3000;
// Widths in pixels; resized clamps each to the space left, so a narrow strip loses the copy button
// first, then the gap, then the flip button.
constexpr int flipButtonWidth = 72;
constexpr int buttonGap = 10;
constexpr int copyButtonWidth = 64;
} // namespace

AbCompareStrip::FlipButton::FlipButton (const Theme& t)
    : juce::TextButton ("A / B"), theme (&t)
{
}

void AbCompareStrip::FlipButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The background comes from the look-and-feel, but the label is drawn here rather than from
    // the button text, which setCaption keeps updated separately.
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

    const auto& t = *theme;
    const auto letters = makeUiFont (12.5f);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);

    if (caption.isNotEmpty())
        s.append (caption.toUpperCase() + " ", makeCaptionFont(), t.textDim);

    // The active letter takes the text colour and the other is dimmed, so with aShown true A is
    // bright and B is dim.
    s.append ("A", letters, aShown ? t.text : t.textDim);
    s.append (" / ", letters, t.textDim);
    s.append ("B", letters, aShown ? t.textDim : t.text);
    s.draw (g, getLocalBounds().toFloat());
}

//==============================================================================
AbCompareStrip::AbCompareStrip (const Theme& t)
    : clock ([] { return juce::Time::getMillisecondCounter(); }), theme (&t), flipButton (t)
{
    flipButton.setTooltip ("Flip between A and B. Each side keeps its own settings.");
    copyButton.setTooltip ("Copy this side onto the other. Click again to confirm.");
    flipButton.setDescription ("A is active");

    for (auto* button : { static_cast<juce::Button*> (&flipButton), static_cast<juce::Button*> (&copyButton) })
    {
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    flipButton.onClick = [this] { flipClicked(); };
    copyButton.onClick = [this] { copyClicked(); };

    // Polling shows a side change made outside the strip within about 100 ms, and it ends an
    // expired arm on time.
    startTimerHz (10);
}

AbCompareStrip::~AbCompareStrip()
{
    stopTimer();
}

void AbCompareStrip::setCaption (const juce::String& caption)
{
    flipButton.caption = caption;
    flipButton.setButtonText (caption.isEmpty() ? juce::String ("A / B") : caption + " A / B");
    flipButton.repaint();
}

void AbCompareStrip::setFlipTooltip (const juce::String& tooltip)
{
    flipButton.setTooltip (tooltip);
}

void AbCompareStrip::refresh()
{
    // With no isA callback set, A counts as active.
    const auto a = isA ? isA() : true;

    if (a != flipButton.aShown)
    {
        flipButton.aShown = a;
        flipButton.setDescription (a ? "A is active" : "B is active");
        flipButton.repaint();
        // Disarming on a side change stops a pending "Copy to B?" from copying onto the wrong
        // side.
        disarmCopy();
    }

    // tintCopyButton sets the colour only when it differs, so re-applying it on each tick picks up
    // a new clip colour without a needless change.
    if (armed)
        tintCopyButton();
}

void AbCompareStrip::disarmCopy()
{
    if (! armed)
        return;

    armed = false;
    copyButton.setToggleState (false, juce::dontSendNotification);
    copyButton.setButtonText ("Copy");
}

bool AbCompareStrip::hasExpired (juce::uint32 now) const noexcept
{
    // Unsigned subtraction survives the counter wrapping: an armTime of 0xfffffff0 and a now of
    // 0x10 give 32 ms.
    return now - armTime > armedLifetimeMs;
}

void AbCompareStrip::flipClicked()
{
    disarmCopy();

    if (onFlip)
        onFlip();

    // Refreshing at once shows the new side without waiting for the next timer tick.
    refresh();
}

void AbCompareStrip::copyClicked()
{
    // An arm that has lapsed but that the timer has not yet cleared is dropped here, so this click
    // arms again instead of copying.
    if (armed && hasExpired (clock()))
        disarmCopy();

    if (armed)
    {
        // A confirming click must come clearly after the arming one, so a double-click never copies.
        const auto delay = (juce::uint32) juce::jlimit (300, 1000, juce::MouseEvent::getDoubleClickTimeout());
        const auto now = clock();

        if (now - armTime >= delay)
        {
            disarmCopy();

            if (onCopy)
                onCopy();

            refresh();
        }
        else
        {
            // A second click that comes too soon restarts the wait and the three-second lifetime
            // instead of confirming.
            armTime = now;
        }

        return;
    }

    armed = true;
    armTime = clock();
    tintCopyButton();
    copyButton.setToggleState (true, juce::dontSendNotification);
    // The label names the target, so with A shown it reads "Copy to B?".
    copyButton.setButtonText (juce::String ("Copy to ") + (flipButton.aShown ? "B" : "A") + "?");
}

void AbCompareStrip::tintCopyButton()
{
    const auto tint = theme->clip.withAlpha (0.2f);

    if (copyButton.findColour (juce::TextButton::buttonOnColourId) != tint)
        copyButton.setColour (juce::TextButton::buttonOnColourId, tint);
}

void AbCompareStrip::timerCallback()
{
    refresh();

    // visibilityChanged only sees the strip's own visibility, so the timer also disarms when an
    // ancestor hides it.
    if (armed && ! isShowing())
        disarmCopy();

    if (armed && hasExpired (clock()))
        disarmCopy();
}

void AbCompareStrip::visibilityChanged()
{
    if (! isVisible())
        disarmCopy();
}

void AbCompareStrip::resized()
{
    auto area = getLocalBounds();
    flipButton.setBounds (area.removeFromLeft (juce::jmin (flipButtonWidth, area.getWidth())));
    area.removeFromLeft (juce::jmin (buttonGap, area.getWidth()));
    copyButton.setBounds (area.removeFromLeft (juce::jmin (copyButtonWidth, area.getWidth())));
}

} // namespace qn::ui
