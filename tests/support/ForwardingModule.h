/*
 * A module that passes each of its calls unchanged to the module it owns, so a test can wrap a
 * real module and change only what it needs. Every override here simply calls the same method on
 * `inner` with the same arguments and returns its result. The wrapper has no state of its own. Its
 * processor, parameters and editors all belong to the wrapped module. A derived test class
 * overrides a few of these methods, for example to count calls or to change a returned value, and
 * keeps forwarding the rest.
 */
#pragma once

#include "engine/Module.h"

#include <memory>

namespace qn::vorn::test
{

/** A module that hands every call to another one; tests derive from it and replace the few calls they
    watch or change.
*/
class ForwardingModule : public Module
{
public:
    // Takes ownership of the wrapped module. It must not be null, because every forwarding call
    // dereferences `inner` without a check.
    explicit ForwardingModule (std::unique_ptr<Module> wrapped) : inner (std::move (wrapped)) {}

    int32_t typeIndex() const override { return inner->typeIndex(); }
    juce::String displayName() const override { return inner->displayName(); }
    // Returns the wrapped module's own processor, so the wrapper and the wrapped module share one
    // audio processor and one set of parameters.
    juce::AudioProcessor& processor() override { return inner->processor(); }
    void messageThreadTick() override { inner->messageThreadTick(); }
    int32_t latencySamples (double rate, int32_t reported) const override { return inner->latencySamples (rate, reported); }
    bool acceptsState (const void* data, int32_t size) const override { return inner->acceptsState (data, size); }
    void resetToDefaults() override { inner->resetToDefaults(); }
    bool wantsSidechain() const override { return inner->wantsSidechain(); }
    bool isListening() const override { return inner->isListening(); }
    float maxLatencyMs() const override { return inner->maxLatencyMs(); }
    // The editor comes from the wrapped module. The editor methods below receive it back and pass
    // it on unchanged.
    juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext& context) override { return inner->createEditor (context); }
    void setListen (int32_t mode) override { inner->setListen (mode); }
    void setOutputHeard (bool heard) override { inner->setOutputHeard (heard); }
    std::array<Size, 3> editorSizes() const override { return inner->editorSizes(); }
    int32_t drawerExtraHeight (juce::AudioProcessorEditor& editor) const override { return inner->drawerExtraHeight (editor); }
    EditorStatus editorStatus (juce::AudioProcessorEditor& editor) const override { return inner->editorStatus (editor); }
    void setDrawerOpen (juce::AudioProcessorEditor& editor, bool open) override { inner->setDrawerOpen (editor, open); }
    void focusBand (juce::AudioProcessorEditor& editor, int32_t band) override { inner->focusBand (editor, band); }
    void applyTheme (juce::AudioProcessorEditor& editor, int32_t themeId, bool muted) override { inner->applyTheme (editor, themeId, muted); }
    void setEditorTooltips (juce::AudioProcessorEditor& editor, bool enabled) override { inner->setEditorTooltips (editor, enabled); }
    void settleEditor (juce::AudioProcessorEditor& editor) override { inner->settleEditor (editor); }
    juce::RangedAudioParameter* findParameter (const juce::String& id) override { return inner->findParameter (id); }
    float gainReductionDb() const override { return inner->gainReductionDb(); }
    int32_t selectedBand (juce::AudioProcessorEditor& editor) const override { return inner->selectedBand (editor); }
    juce::RangedAudioParameter* linkedParameter (const juce::String& id) override { return inner->linkedParameter (id); }

protected:
    // Protected so that a derived test can still call the wrapped module from its own overrides,
    // before or after changing what it forwards.
    std::unique_ptr<Module> inner;
};

} // namespace qn::vorn::test
