#include "editor/VornV3EditorImpl.h"

#include "editor/VornV3EditorCell.h"
#include "engine/VornV3Processor.h"

namespace qn::vorn::ui
{

VornV3Editor::Impl::Impl (VornV3Processor& chain)
    : processor (chain)
    , theme (qn::ui::themePalette (qn::ui::ThemeId::aqua))
{
    bypassButton.setButtonText ("Bypass");
    bypassButton.setClickingTogglesState (true);

    if (auto* bypass = processor.hostParameterForId ("vorn.bypass"))
        bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*bypass, bypassButton, nullptr);

    cardViewport.setViewedComponent (&cardRow, false);
    cardViewport.setScrollBarsShown (false, true);
}

VornV3Editor::Impl::~Impl()
{
    cancelCardDrag (false);
    cardViewport.setViewedComponent (nullptr, false);

    for (auto& [slot, entry] : editors)
        if (entry.lease.editor != nullptr)
            entry.lease.editor->setVisible (false);

    deleteCards();
    editors.clear();
}

bool VornV3Editor::Impl::beginCardDrag (Cell&, int, int64_t)
{
    return false;
}

void VornV3Editor::Impl::updateCardDrag (int) {}

void VornV3Editor::Impl::endCardDrag (bool) {}

void VornV3Editor::Impl::cancelCardDrag (bool) {}

void VornV3Editor::Impl::deleteCards()
{
    cards.clear();
}

} // namespace qn::vorn::ui
