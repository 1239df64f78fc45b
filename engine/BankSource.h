#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/ParameterAuthority.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace qn::vorn::runtime
{

/** The parameter source of one slot in the chain: it hands its module the lock-free readers, the editor
    parameter objects, the "PARAMETERS" tree, the UI state and the A/B sides, all bound to the lineage of
    the bank it was created with.
*/
class ParameterAuthority::BankSource final : public parameters::ExternalParameterSource
{
public:
    class UiParameter;

    /** Only frame building creates sources: bound to the frame's bank for the slot. */
    BankSource (ParameterAuthority& authority, const Frame& frame, Identity slot);

    /** Editor parameter objects are destroyed on the message thread: when this runs on another thread
        they are detached at once and handed over in a posted message.
    */
    ~BankSource() override;

    parameters::AbStore& abStore() override;
    juce::ValueTree uiState() override;
    void setUiState (const juce::ValueTree& tree) override;
    juce::RangedAudioParameter* parameterForId (const juce::String& id) override;
    parameters::RawParameterRead rawParameter (const juce::String& id) override;
    bool readsChangedSince (parameters::ReadStamp& stamp) noexcept override;
    juce::ValueTree parameterState() override;
    bool setParameterState (const juce::ValueTree& tree) override;

    /** Ends every host gesture that an editor parameter of this source holds open, and drops the rest of
        that drag. Called when the slot's values were replaced under it.
    */
    void endOpenGestures();

    [[nodiscard]] Identity slot() const noexcept { return slotId; }
    [[nodiscard]] const std::shared_ptr<BankValues>& bank() const noexcept { return bankValues; }

    /** The read function of every raw reader this source hands out. */
    static float readRawParameter (const void* context) noexcept;

private:
    struct RawContext
    {
        BankSource* source = nullptr;
        int row = -1;
        ScalarValue* value = nullptr;
    };

    using EditorParameters = std::map<int, std::unique_ptr<UiParameter>>;

    std::unordered_map<int, RawContext> rawEntries;
    ParameterAuthority& authority;
    std::shared_ptr<BankValues> bankValues;
    const Identity slotId;
    const int slotIndex;
    std::unordered_map<std::string, int> idMap;
    EditorParameters editorParameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankSource)
};

} // namespace qn::vorn::runtime
