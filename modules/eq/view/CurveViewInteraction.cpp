// The curve view's mouse, keyboard, listening and pennant handling.

#include "modules/eq/view/CurveView.h"

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "ui/InterfaceFonts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::ui
{

namespace
{
// Horizontal gap in pixels between a band handle and the near edge of its pennant, on whichever
// side the pennant sits.
constexpr float pennantGap = 32.0f;
// Extra room the pennant needs on the right before it flips back from the left; without it, a
// handle near the edge would make the pennant jump sides on every small move.
constexpr float pennantReturnHysteresis = 24.0f;
// Used by pennantAlphaAfter: for example, 775 ms idle gives 1 - (775 - 700) / 150 = 0.5, and from
// 850 ms on the alpha is 0.
constexpr double pennantHoldMs = 700.0, pennantFadeMs = 150.0;
// Seconds without a nudge key after which closeRestedNudge ends the open nudge edit.
constexpr double nudgeRestSeconds = 0.3;
// Distance in pixels a press on empty plot must travel before it becomes a marquee; a release
// before that creates a band instead.
constexpr float marqueeThreshold = 4.0f;
} // namespace

//==============================================================================
float CurveView::pennantAlphaAfter (double idleMs) noexcept
{
    if (idleMs <= pennantHoldMs)
        return 1.0f;

    // Clamped at 0 so that long idle times never give a negative alpha.
    return (float) std::max (0.0, 1.0 - (idleMs - pennantHoldMs) / pennantFadeMs);
}

juce::Rectangle<int> CurveView::readoutArea() const noexcept
{
    // Bottom-left strip of the cursor readout, which mouseMove and mouseExit repaint on their own
    // instead of the whole view.
    return { 8, getHeight() - 40, 230, 22 };
}

// Sets the view's selection without passing it to the controller; callers use it after the
// controller has already chosen the band. A repeat of the same band returns early, so it does not
// restart the pennant's hold time.
void CurveView::showSelection (int band)
{
    if (band == selectedBand)
        return;

    selectedBand = band;
    // lastActivity is kept in milliseconds, the unit pennantAlphaAfter expects.
    lastActivity = now() * 1000.0;
    updateAccessibilityTexts();
    repaint();
}

// Reports only changes to onDeltaBand, with -1 meaning off, then polls so the shown delta band
// follows.
void CurveView::setDeltaSentBand (int band)
{
    if (band == deltaSentBand)
        return;

    deltaSentBand = band;

    if (onDeltaBand)
        onDeltaBand (band);

    pollListening();
}

void CurveView::stopDeltaListening()
{
    // deltaSource 0 means no delta listening, 1 a right-press that mouseUp ends, and 2 the latched
    // toggle.
    deltaSource = 0;
    deltaSourceBand = -1;
    setDeltaSentBand (-1);
}

void CurveView::stopBandSolo()
{
    // Clears the processor's solo whether or not this view started it.
    processor->setSoloBand (-1);
    shownSoloBand = -1;
    repaint();
}

void CurveView::closeNudge()
{
    if (! nudgeOpen)
        return;

    // Ends the single controller edit that nudge opened, so a run of key nudges becomes one undo
    // step.
    controller.endEdit();
    nudgeOpen = false;
}

void CurveView::closeRestedNudge()
{
    // A run of key nudges is one undo step, closed once the keys have rested.
    if (nudgeOpen && now() - nudgeTime >= nudgeRestSeconds)
        closeNudge();
}

//==============================================================================
void CurveView::toggleDeltaListening (int band)
{
    // Any value outside the band range, -1 included, is ignored.
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    // Only the band that latched the toggle turns it off. A right-press delta, no listening or
    // another latched band all become a latch on this band, and the source changes to 2, so the
    // next left release does not end it.
    if (deltaSource == 2 && band == deltaSourceBand)
    {
        stopDeltaListening();
    }
    else
    {
        deltaSource = 2;
        deltaSourceBand = band;
        setDeltaSentBand (band);
    }

    repaint();
}

void CurveView::exitListening()
{
    // Delta listening and solo end first; the deselect and pennant sync then hide the pennant.
    stopDeltaListening();

    if (shownSoloBand >= 0)
        stopBandSolo();

    selectBand (-1);
    syncPennant();
    repaint();
}

void CurveView::deleteBands (int band)
{
    // -1 is allowed through and means the multi-selection.
    if (band < -1 || band >= numBands)
        return;

    juce::Array<int> deleted;

    if (band == -1)
    {
        // With -1, only a multi-selection of two or more bands is deleted, so Delete with nothing
        // selected does nothing.
        if (controller.multiSelectionCount() < 2)
            return;

        for (int b = 0; b < numBands; ++b)
            if (controller.isMultiSelected (b))
                deleted.add (b);
    }
    else
    {
        // Makes the band the controller's only selection, so deleteSelected removes just that
        // band.
        controller.setSelectedBand (band);
        controller.clearMultiSelection();
        deleted.add (band);
    }

    // The bands to delete are listed beforehand, because the listening checks below must know
    // which bands are gone.
    controller.deleteSelected();

    // A band that is gone can no longer be listened to.
    for (auto b : deleted)
    {
        if (deltaSource != 0 && b == deltaSourceBand)
            stopDeltaListening();

        if (b == shownSoloBand)
            stopBandSolo();
    }

    // The selection is read back from the controller after the deletion.
    showSelection (controller.getSelectedBand());
    refreshFromParameters();
    syncPennant();
    repaint();
}

void CurveView::invertBandGain (int band)
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    controller.invertGain (band);
    lastActivity = now() * 1000.0;
    refreshFromParameters();
    syncPennant();
    repaint();
}

//==============================================================================
void CurveView::layoutDeleteButton()
{
    // The delete button only serves multi-selections; at one band or none it is hidden.
    const auto count = controller.multiSelectionCount();

    if (count < 2)
    {
        deleteButton.setVisible (false);
        return;
    }

    // Button text is the count, " bands ", and a glyph.
    const auto text = juce::String (count) + " bands " + juce::String::fromUTF8 ("\xe2\x9c\x95");
    deleteButton.setButtonText (text);

    // Tracks the topmost handle y and the rightmost handle x of the selected bands.
    auto minY = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();

    for (int b = 0; b < numBands; ++b)
    {
        if (! controller.isMultiSelected (b))
            continue;

        minY = std::min (minY, handlePos[(size_t) b].y);
        maxX = std::max (maxX, handlePos[(size_t) b].x);
    }

    // The text width; the button is 24 pixels wider than its text.
    const auto t = (int) std::ceil (juce::GlyphArrangement::getStringWidth (makeUiFont (12.5f), text));
    const auto w = t + 24;
    // Puts the button 8 pixels right of the rightmost handle, but no further than width - t - 28
    // and never left of 4. For example, width 800, t 60 and rightmost handle 750 give min(712,
    // 758) = 712.
    const auto x = std::max (4, std::min (std::max (getWidth() - t - 28, 4), (int) maxX + 8));
    // Puts the button 30 pixels above the topmost handle, clamped between 4 and height - 26, so
    // the 22-pixel button stays inside the view.
    const auto y = std::clamp ((int) minY - 30, 4, std::max (getHeight() - 26, 4));
    deleteButton.setBounds (x, y, w, 22);
    deleteButton.setVisible (true);
    // Raised above the pennant without taking keyboard focus.
    deleteButton.toFront (false);
}

bool CurveView::pennantInUse() const
{
    // A pennant that is hovered, focused, or has a hovered or pressed button counts as in use,
    // which keeps it from fading.
    if (! pennant.isVisible())
        return false;

    if (pennant.isHovered() || pennant.hasKeyboardFocus (true))
        return true;

    for (const juce::Button* b : { (const juce::Button*) &pennant.bypassButton, (const juce::Button*) &pennant.deltaSoloButton,
                                   (const juce::Button*) &pennant.propQButton, (const juce::Button*) &pennant.removeButton,
                                   (const juce::Button*) &pennant.dynButton, (const juce::Button*) &pennant.autoButton })
        if (b->isOver() || b->isDown())
            return true;

    return false;
}

void CurveView::placePennant (int band)
{
    const auto size = pennant.preferredSize();
    const auto w = (float) size.getWidth(), h = (float) size.getHeight();
    const auto handle = handlePos[(size_t) band];

    // Flipped to the left when it does not fit on the right; back only once there is clearly room again.
    if (! pennantFlipped)
        pennantFlipped = handle.x + pennantGap + w > plotBounds.getRight();
    else
        pennantFlipped = ! (plotBounds.getRight() - handle.x > w + pennantGap + pennantReturnHysteresis);

    PennantHud::Placement p;
    p.x = pennantFlipped ? handle.x - pennantGap - w : handle.x + pennantGap;
    // Clamped so the whole pennant stays inside the plot, even when the side chosen has too little
    // room.
    p.x = std::max (plotBounds.getX(), std::min (p.x, plotBounds.getRight() - w));
    // Centred on the handle with the height measured when the band last changed, so a later size
    // change does not move the pennant vertically.
    p.y = std::max (plotBounds.getY(), std::min (handle.y - pennantHeight * 0.5f, plotBounds.getBottom() - pennantHeight));
    p.width = w;
    p.height = h;
    // The anchor lies on the pennant edge that faces the handle, and at the handle's height within
    // the pennant.
    p.anchorX = pennantFlipped ? p.x + w : p.x;
    p.anchorY = std::clamp (handle.y, p.y, p.y + h);
    p.flipped = pennantFlipped;

    // pennant.place is called only when a placement field differs from the last one.
    const auto same = p.x == lastPlacement.x && p.y == lastPlacement.y && p.width == lastPlacement.width && p.height == lastPlacement.height
                   && p.anchorX == lastPlacement.anchorX && p.anchorY == lastPlacement.anchorY && p.flipped == lastPlacement.flipped;

    if (! same)
    {
        lastPlacement = p;
        pennant.place (p);
    }
}

void CurveView::syncPennant()
{
    // The delete button is laid out first because it depends only on the multi-selection, and it
    // must update even when no pennant shows.
    layoutDeleteButton();

    if (onFocusBandChanged)
        onFocusBandChanged (dragBand >= 0 ? dragBand : (hoverBand >= 0 ? hoverBand : selectedBand));

    // Priority for the pennant's band is drag, then hover, then selection. If the selection has
    // not changed since the last sync, the current pennant band stays: with band 2 selected and
    // band 4 hovered, ending the hover keeps the pennant on 4.
    int shown = selectedBand;

    if (dragBand >= 0)
        shown = dragBand;
    else if (hoverBand >= 0)
        shown = hoverBand;
    else if (selectedBand == previousSelected)
        shown = pennantBand;

    previousSelected = selectedBand;

    if (shown != pennantBand)
    {
        // A new band resets the flip, measures the pennant's height and clears lastPlacement, so
        // placePennant always places it.
        pennantBand = shown;
        pennant.setBand (shown);
        pennantFlipped = false;
        pennantHeight = (float) pennant.preferredSize().getHeight();
        lastPlacement = {};
    }
    else
    {
        pennant.setBand (shown);
    }

    pennant.setDeltaSolo (shown >= 0 && shown == shownDeltaBand);

    if (shown < 0)
    {
        pennant.setVisible (false);
        return;
    }

    placePennant (shown);

    // While a band is hovered, dragged, range-dragged or group-moved, or the pennant is in use,
    // the hold time keeps restarting, so the pennant does not fade.
    const auto engaged = hoverBand >= 0 || dragBand >= 0 || rangeDragBand >= 0 || groupDrag;

    if (engaged || pennantInUse())
        lastActivity = now() * 1000.0;

    const auto alpha = pennantAlphaAfter (now() * 1000.0 - lastActivity);
    pennant.setAlpha (alpha);
    // Hidden when disabled, when two or more bands are multi-selected, or once it has faded out.
    pennant.setVisible (pennantEnabled && controller.multiSelectionCount() < 2 && alpha > 0.0f);
}

//==============================================================================
void CurveView::mouseMove (const juce::MouseEvent& e)
{
    mousePos = e.position;
    mouseInside = true;
    // Only the readout strip is repainted on every move; the whole view repaints only when the
    // hovered band changes.
    repaint (readoutArea());

    auto band = hitTestHandles (e.position, handleHitRadius);

    // The range handle may lie well away from its band; over it the band stays hovered.
    if (const auto focus = focusBand(); band < 0 && showsDynamicHandle (focus) && hitTestDynamicHandle (e.position, focus))
        band = focus;

    if (band != hoverBand)
    {
        hoverBand = band;
        syncPennant();
        repaint();
    }
}

void CurveView::mouseExit (const juce::MouseEvent&)
{
    if (mouseInside)
    {
        mouseInside = false;
        repaint (readoutArea());
    }

    if (hoverBand != -1)
    {
        hoverBand = -1;
        syncPennant();
        repaint();
    }
}

bool CurveView::pressRangeHandle (juce::Point<float> pos)
{
    // Only the focus band's range handle can be taken. A press on it selects the band and starts a
    // range drag that mouseDrag and mouseUp continue.
    const auto focus = focusBand();

    if (! showsDynamicHandle (focus) || ! hitTestDynamicHandle (pos, focus))
        return false;

    selectBand (focus);
    rangeDragBand = focus;
    controller.beginRangeDrag (focus, pos);
    syncPennant();
    repaint();
    return true;
}

bool CurveView::pressRight (juce::Point<float> pos, bool shift)
{
    // Uses the wider right-press radius. A miss returns false, so mouseDown skips its repaint.
    const auto b = hitTestHandles (pos, rightPressHitRadius);

    if (b < 0)
        return false;

    // Shift solos the band for the length of the press, because mouseUp always ends the solo.
    if (shift)
    {
        processor->setSoloBand (b);
        shownSoloBand = b;
        selectBand (b);
    }
    else
    {
        // Without shift, a momentary delta listen (source 1) starts, and the band is dragged in
        // the same press under its own edit.
        deltaSource = 1;
        deltaSourceBand = b;
        setDeltaSentBand (b);
        selectBand (b);
        dragBand = b;
        grabOffset = pos - handlePos[(size_t) b];
        controller.beginEdit (b, "Move band (delta solo)");
    }

    syncPennant();
    return true;
}

// A shift-press on empty plot does nothing.
void CurveView::pressToggleSelection (int band)
{
    if (band >= 0)
    {
        controller.toggleSelection (band);
        showSelection (controller.getSelectedBand());
        syncPennant();
    }
}

void CurveView::beginBandDrag (juce::Point<float> pos, int band, bool alt)
{
    dragBand = band;
    grabOffset = pos - handlePos[(size_t) band];

    if (alt)
    {
        // With alt, the copy is dragged in place of the original, with zero offset so it sits
        // under the pointer. If duplication fails (below 0), the original band is dragged.
        if (const auto copy = controller.duplicateBand (band, pos); copy >= 0)
        {
            dragBand = copy;
            selectBand (copy);
            grabOffset = {};
        }

        refreshFromParameters();
    }

    // Opens the edit on dragBand after any duplication, so the move of a copy lands on the copy.
    controller.beginEdit (dragBand, "Move band");
    syncPennant();
}

bool CurveView::pressPlain (juce::Point<float> pos, int band, bool ctrl, bool alt)
{
    // Ctrl on a handle resets the gain and starts no drag. Returning false skips the mouseDown
    // repaint.
    if (band >= 0 && ctrl)
    {
        controller.resetGain (band);
        refreshFromParameters();
        return false;
    }

    // Pressing a member of a multi-selection moves the whole group from that band.
    if (band >= 0 && controller.multiSelectionCount() > 1 && controller.isMultiSelected (band))
    {
        showSelection (-1); // the controller keeps its multi-selection
        dragBand = band;
        groupDrag = true;
        grabOffset = {};
        controller.beginGroupMove (band);
        syncPennant();
        return true;
    }

    // Any other press selects the band hit, or clears the selection on empty plot.
    selectBand (band);
    syncPennant();

    // An unmodified press on empty plot waits: mouseDrag may turn it into a marquee, or mouseUp
    // creates a band.
    if (band < 0 && ! alt && ! ctrl)
    {
        pendingCreate = true;
        pressPos = pos;
    }

    if (band >= 0)
        beginBandDrag (pos, band, alt);

    return true;
}

void CurveView::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    const auto right = e.mods.isPopupMenu(), shift = e.mods.isShiftDown(), ctrl = e.mods.isCommandDown(), alt = e.mods.isAltDown();
    mousePos = pos;

    // A drag or a wheel edit must not be closed later by the nudge timeout.
    closeNudge();

    // The range handle is tried before band handles, but only for plain left presses.
    if (! right && ! ctrl && ! alt && pressRangeHandle (pos))
        return;

    const auto band = hitTestHandles (pos, handleHitRadius);
    auto repaintAfter = true;

    // Right presses go first whatever the shift key. Shift without alt toggles the selection, and
    // everything else, alt and ctrl included, goes to pressPlain.
    if (right)
        repaintAfter = pressRight (pos, shift);
    else if (shift && ! alt)
        pressToggleSelection (band);
    else
        repaintAfter = pressPlain (pos, band, ctrl, alt);

    if (repaintAfter)
        repaint();
}

void CurveView::mouseDrag (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    const auto fine = e.mods.isShiftDown();
    mousePos = pos;

    // A range drag takes every drag event until mouseUp.
    if (rangeDragBand >= 0)
    {
        controller.dragRange (rangeDragBand, pos, fine);
        refreshFromParameters();
        syncPennant();
        return;
    }

    if (pendingCreate)
    {
        // For example, a 3-pixel wobble keeps the press pending, so the release still creates a
        // band.
        if (pos.getDistanceFrom (pressPos) < marqueeThreshold)
            return;

        pendingCreate = false;
        marqueeActive = true;
    }

    if (marqueeActive)
    {
        marquee = juce::Rectangle<float> (pressPos, pos);
        repaint();
        return;
    }

    // Subtracting grabOffset keeps the handle at the same distance from the pointer as at the
    // press.
    if (groupDrag)
        controller.dragGroup (pos - grabOffset, fine);
    else if (dragBand >= 0)
        controller.dragBand (dragBand, pos - grabOffset, fine);

    refreshFromParameters();
    syncPennant();
}

void CurveView::mouseUp (const juce::MouseEvent& e)
{
    // Solo always lasts only as long as the press.
    if (shownSoloBand >= 0)
        stopBandSolo();

    // A right release ends any delta listening, the latched one included; a left release ends only
    // the momentary one.
    if (e.mods.isPopupMenu() || deltaSource == 1)
    {
        stopDeltaListening();
        repaint();
    }

    if (rangeDragBand >= 0)
    {
        controller.endRangeDrag (rangeDragBand);
        rangeDragBand = -1;
        refreshFromParameters();
    }
    else if (marqueeActive)
    {
        marqueeActive = false;
        juce::Array<int> inside;

        for (int b = 0; b < numBands; ++b)
        {
            const auto p = handlePos[(size_t) b];

            // The marquee includes its top and left edges but not its right and bottom, and takes
            // only active bands.
            if (handleActive[(size_t) b] && p.x >= marquee.getX() && p.y >= marquee.getY() && p.x < marquee.getRight() && p.y < marquee.getBottom())
                inside.add (b);
        }

        controller.setSelection (inside);
        showSelection (controller.getSelectedBand());
        syncPennant();
        marquee = {};
        repaint();
        // Returns here because the selection and pennant are already in sync.
        return;
    }
    else if (pendingCreate)
    {
        pendingCreate = false;

        // The band is created at the press position, not the release position, since the pointer
        // moved less than the threshold.
        if (const auto b = controller.createBandAt (pressPos); b >= 0)
        {
            selectBand (b);
            refreshFromParameters();
        }
    }
    else if (dragBand >= 0)
    {
        controller.endEdit();
        dragBand = -1;
        groupDrag = false;
    }
    else
    {
        // No gesture was in progress, so there is nothing to sync or redraw.
        return;
    }

    syncPennant();
    repaint();
}

void CurveView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto band = hitTestHandles (e.position, handleHitRadius);

    if (band < 0)
        return;

    // Double-clicking a handle toggles that band's bypass.
    controller.toggleBypass (band);
    showSelection (controller.getSelectedBand());
    refreshFromParameters();
}

void CurveView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto band = hitTestHandles (e.position, handleHitRadius);

    if (band < 0)
        return;

    // Each wheel step is its own undo step. Any open nudge is closed first, so the two are not
    // merged.
    closeNudge();
    controller.beginEdit (band, "Adjust Q");
    // Reversed wheels have their delta negated, so the same direction always changes Q the same
    // way.
    controller.adjustQ (band, wheel.isReversed ? -wheel.deltaY : wheel.deltaY, e.mods.isShiftDown());
    controller.endEdit();
    refreshFromParameters();
}

//==============================================================================
void CurveView::nudge (int band, bool frequency, bool up, bool fine)
{
    // The first nudge opens the edit, and later ones join it.
    if (! nudgeOpen)
    {
        controller.beginEdit (band, "Nudge");
        nudgeOpen = true;
    }

    // Each nudge restarts the rest time, so keys repeating faster than 0.3 s stay in one undo
    // step.
    nudgeTime = now();

    if (frequency)
        controller.nudgeFrequency (band, up, fine);
    else
        controller.nudgeGain (band, up, fine);

    lastActivity = now() * 1000.0;
    refreshFromParameters();
    syncPennant();
}

bool CurveView::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // Keys without a text character fall back to their key code, so the character tests below
    // still see them.
    const auto character = key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar) code;
    const auto fine = key.getModifiers().isShiftDown();

    if (code == juce::KeyPress::escapeKey)
    {
        exitListening();
        return true;
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        deleteBands (controller.getSelectedBand());
        return true;
    }

    if (character >= '1' && character <= '9')
    {
        // '1' to '9' pick bands 0 to 8. An inactive band returns false and leaves the key to other
        // handlers.
        const auto band = (int) (character - '1');

        if (! handleActive[(size_t) band])
            return false;

        selectBand (band);
        syncPennant();
        return true;
    }

    if (character == '[' || character == ']')
        return selectRelative (character == '[' ? -1 : 1);

    if (character == 'i')
    {
        if (selectedBand < 0)
            return false;

        controller.invertGain (selectedBand);
        lastActivity = now() * 1000.0;
        refreshFromParameters();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        if (selectedBand < 0)
            return false;

        nudge (selectedBand, true, code == juce::KeyPress::rightKey, fine);
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        // Up and down change gain only for gain-type bands; for other bands the key is not
        // consumed.
        if (selectedBand < 0 || ! gainType[(size_t) selectedBand])
            return false;

        nudge (selectedBand, false, code == juce::KeyPress::upKey, fine);
        return true;
    }

    return false;
}

} // namespace qn::ui
