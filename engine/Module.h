#pragma once

#include "engine/EditorStatus.h"
#include "engine/EmbedContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

namespace qn::vorn
{

/** The adapter through which the chain drives one module of any type. Each adapter owns exactly one
    module processor, constructed with the slot's parameter source, and is owned by the chain's module
    instance; adapters are created only through the module-type table.

    Audio thread, every sub-block: processor(), setOutputHeard(), latencySamples() and isListening(), which
    neither lock nor allocate. Publishing thread, in the plan builder: processor(), wantsSidechain(), maxLatencyMs().
    Message thread: messageThreadTick(), latencySamples() and every editor operation. The editor passed to
    the editor operations is always one this adapter created.
*/
class Module
{
public:
    /** One editor size in pixels. */
    struct Size
    {
        int32_t width = 0;
        int32_t height = 0;
    };

    /** Deletes the owned module processor. */
    virtual ~Module() = default;

    /** The module type 0..5 (eq, comp, deess, gate, limit, color). */
    [[nodiscard]] virtual int32_t typeIndex() const = 0;

    /** "EQ", "Comp", "De-Ess", "Gate", "Limit" or "Color". */
    [[nodiscard]] virtual juce::String displayName() const = 0;

    /** The owned module processor; the same object for the adapter's lifetime. */
    [[nodiscard]] virtual juce::AudioProcessor& processor() = 0;

    /** Moves UI-side work of the processor off the audio thread; called at 30 Hz under the authority mutex. */
    virtual void messageThreadTick() = 0;

    /** Samples by which the module delays its processed signal, given the latency its processor reported. */
    [[nodiscard]] virtual int32_t latencySamples (double sampleRate, int32_t reportedLatency) const = 0;

    /** Whether a serialized module state is acceptable for this module type. */
    [[nodiscard]] virtual bool acceptsState (const void* data, int32_t size) const = 0;

    /** Puts the processor back to its default state. */
    virtual void resetToDefaults() = 0;

    /** True when the processor takes the chain's sidechain as a second input bus. */
    [[nodiscard]] virtual bool wantsSidechain() const = 0;

    /** Whether anyone hears the processor's next blocks (audio thread, before each block; heard until told
        otherwise). Unheard, a processor may leave its output as it likes, but keeps every state it will
        sound with once heard again exactly as full processing would. Modules without a cheaper way to
        do that ignore it.
    */
    virtual void setOutputHeard (bool) {}

    /** True while the module outputs a listen signal that must reach the output unchanged. */
    [[nodiscard]] virtual bool isListening() const = 0;

    /** Length of the module crossfader's dry delay line in ms; a larger latency is clamped to it. */
    [[nodiscard]] virtual float maxLatencyMs() const = 0;

    /** A new editor for the owned processor, made for embedding; the caller owns it and deletes it before
        the adapter dies.
    */
    [[nodiscard]] virtual juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext& context) = 0;

    /** Sets the module's listen state from the chain; modules without one ignore it. */
    virtual void setListen (int32_t mode) = 0;

    /** Three editor sizes, smallest first. */
    [[nodiscard]] virtual std::array<Size, 3> editorSizes() const = 0;

    /** Extra height the editor needs while its drawer is open, else 0. */
    [[nodiscard]] virtual int32_t drawerExtraHeight (juce::AudioProcessorEditor& editor) const = 0;

    /** The editor's display state. */
    [[nodiscard]] virtual EditorStatus editorStatus (juce::AudioProcessorEditor& editor) const = 0;

    /** Opens or closes the editor's drawer. */
    virtual void setDrawerOpen (juce::AudioProcessorEditor& editor, bool open) = 0;

    /** Selects a band; modules without bands ignore it. */
    virtual void focusBand (juce::AudioProcessorEditor& editor, int32_t band) = 0;

    /** Passes the chain editor's theme choice on to the editor. */
    virtual void applyTheme (juce::AudioProcessorEditor& editor, int32_t themeId, bool muted) = 0;

    /** Passes the chain editor's tooltip setting on to the editor. */
    virtual void setEditorTooltips (juce::AudioProcessorEditor& editor, bool enabled) = 0;

    /** Brings the editor's running animations and pending updates to rest. */
    virtual void settleEditor (juce::AudioProcessorEditor& editor) = 0;

    /** The parameter object editors attach to for one of the module's own ids, or null. */
    [[nodiscard]] virtual juce::RangedAudioParameter* findParameter (const juce::String& id) = 0;

    /** The current gain reduction in dB, not negative; 0 for modules that do not reduce gain. */
    [[nodiscard]] virtual float gainReductionDb() const = 0;

    /** The band selected in the editor, −1 for modules without bands. */
    [[nodiscard]] virtual int32_t selectedBand (juce::AudioProcessorEditor& editor) const = 0;

    /** The parameter that moves together with the given one while the module links them, else null. */
    [[nodiscard]] virtual juce::RangedAudioParameter* linkedParameter (const juce::String& id) = 0;
};

} // namespace qn::vorn
