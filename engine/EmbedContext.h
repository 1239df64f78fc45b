#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

namespace qn::ui
{

/** What a module editor is created with. The defaults are those of an editor its processor opens on its
    own, with two fresh values; the chain editor passes embedded true, its theme and tooltip choice and two
    values it shares with every module editor (copying a context shares the two value sources).
*/
struct EmbedContext
{
    bool embedded = false;
    int32_t themeId = 1;            ///< a theme id 0..4
    bool mutedColors = false;
    bool tooltipsEnabled = true;
    juce::Value analyzerBackground; ///< the text "dark" or "lighter"
    juce::Value bandControlsDock;   ///< a bool, or void when the creator shares none
};

} // namespace qn::ui
