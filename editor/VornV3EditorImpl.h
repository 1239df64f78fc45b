#pragma once

#include "editor/VornV3Editor.h"
#include "engine/EditorLease.h"
#include "engine/Identity.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

namespace qn::vorn::ui
{

/** A cached module editor and the lease that keeps its module alive (editor deleted first). */
struct EmbeddedEditorEntry
{
    EditorLease lease;
    bool dimmed = false;
};

/** What the chain editor shows for one chain instance. So far it holds what the module cards read and
    call: the theme, the processor, the focused module, the cache of module editors, the chain bypass
    button, the card row and its viewport, and the card-drag operations, which refuse every drag for now.
*/
class VornV3Editor::Impl
{
public:
    class Cell;

    explicit Impl (VornV3Processor& processor);

    /** Deletes the cards, then the cached editors, each before the pin of its module. */
    ~Impl();

    /** Starts dragging a card; refused (false) while card reordering does not exist. */
    bool beginCardDrag (Cell& card, int grabX, int64_t revision);
    void updateCardDrag (int x);
    void endCardDrag (bool commit);
    void cancelCardDrag (bool animate);

    /** Deletes every card; each releases its module's pin after its controls. */
    void deleteCards();

    VornV3Processor& processor;
    qn::ui::Theme theme;
    juce::TextButton bypassButton;
    juce::Viewport cardViewport;
    juce::Component cardRow;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;
    std::map<int, EmbeddedEditorEntry> editors;
    std::vector<std::unique_ptr<Cell>> cards;
    Cell* dragCard = nullptr;
    schema::Identity focused { 0, 1 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace qn::vorn::ui
