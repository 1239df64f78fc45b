#pragma once

#include "editor/GuardedSliderAttachment.h"
#include "editor/KnobPair.h"
#include "editor/LinkCoupler.h"
#include "editor/ModulePowerButton.h"
#include "editor/PowerPillAttachment.h"
#include "editor/ReductionBar.h"
#include "editor/SuiteSlider.h"
#include "editor/ValueChip.h"
#include "editor/VornV3EditorImpl.h"
#include "ui/CaptionLabel.h"
#include "ui/KnobLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qn::vorn::ui
{

/** The font of a module card's title. */
[[nodiscard]] juce::Font makeCardTitleFont();

/** The tile of one live module in the card row: position and name, a grip, the power pill, a remove
    button, the module's knob and value chip and, for dynamics modules, the gain-reduction bar. A click
    focuses the module, a drag by the top strip reorders the chain. The card keeps its module's lease for
    its whole life and releases the pin last, after every attachment into the module is gone.
*/
class VornV3Editor::Impl::Cell final : public juce::Component,
                                       public juce::SettableTooltipClient
{
public:
    Cell (Impl& content, schema::Identity id, int chainIndex, EditorLease lease);

    /** Ends open gestures, deletes couplers and attachments, then the controls, then drops the pin. */
    ~Cell() override;

    /** Binds knob and chip to the pair of the module and its cached editor (may be null); nothing happens
        while the pair's ids stay the same.
    */
    void rebind (juce::AudioProcessorEditor* editor);

    /** The 30 Hz update: pair, power, dimming and gain reduction. */
    void refresh();

    void applyColours();

    /** Ends every gesture the card holds open; the controls' drags write nothing more. */
    void settleGestures();

    /** "2  Comp 2": the chain position, two spaces, the module's name and, above instance 1, the instance. */
    [[nodiscard]] juce::String title() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;

    /** Presses above this y arm a card drag. */
    static constexpr int gripStripHeight = 31;
    /** A press moved further than this many pixels is a drag, not a click. */
    static constexpr int clickSlop = 5;

    Impl& impl;
    const schema::Identity id;
    int chainIndex;
    EditorLease lease; ///< pin and module; no editor
    KnobPair pair;
    qn::ui::KnobLookAndFeel knobLook;
    qn::ui::SuiteSlider knob;
    ValueChip chip;
    ModulePowerButton powerButton;
    GrBar grBar;
    juce::TextButton removeButton;
    qn::ui::CaptionLabel primaryLabel;
    qn::ui::CaptionLabel secondaryLabel;
    juce::Label reductionLabel;
    bool applyingPrimary = false;
    bool applyingSecondary = false;
    bool interruptedPrimary = false;
    bool interruptedSecondary = false;
    std::unique_ptr<GuardedSliderAttachment> primaryAttachment;
    std::unique_ptr<GuardedSliderAttachment> secondaryAttachment;
    std::unique_ptr<LinkCoupler> primaryCoupler;
    std::unique_ptr<LinkCoupler> secondaryCoupler;
    std::unique_ptr<PowerPillAttachment> powerAttachment;
    bool dragArmed = false;
    bool dragging = false;
    bool pressed = false;
    int64_t revisionAtPress = 0;

private:
    [[nodiscard]] KnobPair pairFor (juce::AudioProcessorEditor* editor) const;
    void bind (const KnobPair& next);
    void unbind();
    [[nodiscard]] juce::String displayName() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cell)
};

} // namespace qn::vorn::ui
