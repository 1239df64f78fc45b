#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** A control's caption: drawn upper-cased in the caption colour (the theme's textDim unless the
    owner sets a label text colour), at half alpha while disabled. The stored text keeps its case. */
class CaptionLabel : public juce::Label
{
public:
    explicit CaptionLabel (const juce::String& componentName = {}, const juce::String& labelText = {});

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptionLabel)
};

} // namespace qn::ui
