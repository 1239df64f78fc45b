#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qn::ui
{

/** The slider of every editor: a framework slider whose Ctrl-click returns it to a reset value chosen
    by its owner, and whose value box is edited only after a double-click.
*/
class SuiteSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    /** The value a Ctrl-click sets (the parameter's default, in plain units); none: no reset. */
    std::optional<double> resetValue;

    void mouseDown (const juce::MouseEvent&) override;
    void childrenChanged() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;

private:
    void makeValueBoxDoubleClickOnly();
};

} // namespace qn::ui
