#pragma once

#include "engine/BankSource.h"
#include "engine/Identity.h"
#include "engine/LatencyCompensatedBypass.h"
#include "engine/Module.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace qn::vorn
{

/** The format a chain is prepared for; a rate or block size of 0 means unprepared. */
struct ChainFormat
{
    double sampleRate = 0.0;
    int32_t blockSize = 0;
    int32_t mainChannels = 2;
    bool sidechainEnabled = false;

    [[nodiscard]] bool isPrepared() const noexcept { return sampleRate > 0.0 && blockSize > 0; }
    [[nodiscard]] bool operator== (const ChainFormat&) const = default;
};

/** Makes the adapter of a module type for a slot's parameter source. */
using ModuleFactory = std::function<std::unique_ptr<Module> (int type, parameters::ExternalParameterSource* source)>;

/** One module of a plan: its adapter, the adapter's crossfader and the latency its processor reports.
    Shared by every plan whose slot keeps the same parameter source.
*/
class Instance final : public juce::AudioProcessorListener
{
public:
    using BankSource = runtime::ParameterAuthority::BankSource;

    /** Creates the adapter through the factory and starts listening to its processor. */
    Instance (schema::Identity id, std::shared_ptr<BankSource> source, const ModuleFactory& factory);

    /** Stops listening and releases the processor; the adapter dies before the source it reads. */
    ~Instance() override;

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    std::shared_ptr<BankSource> source;
    std::unique_ptr<Module> module;
    LatencyCompensatedBypass crossfader;
    std::atomic<int32_t> reportedLatency { 0 };
    bool usesSidechain = false;
    ChainFormat preparedFor; ///< the format its processor and crossfader were last prepared for

private:
    JUCE_DECLARE_NON_COPYABLE (Instance)
};

} // namespace qn::vorn
