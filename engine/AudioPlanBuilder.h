#pragma once

#include "engine/AudioPlan.h"

#include <memory>

namespace qn::vorn
{

/** Builds the AudioPlan of every frame the chain publishes, on the publishing thread with the authority's
    mutex held: a slot that keeps its parameter source keeps the previous plan's instance, any other gets a
    new module, prepared for the chain's format when the chain is prepared. Never on the audio thread.
*/
class AudioPlanBuilder final
{
public:
    /** The format the chain was prepared for; a rate or block size of 0 leaves new modules unprepared. */
    using Format = ChainFormat;

    explicit AudioPlanBuilder (ModuleFactory moduleFactory);

    /** The plan of a frame; previous (or null) lends its instances. Throws what a module's creation throws,
        and std::runtime_error "Native Vorn bus layout rejected" when a module refuses the chain's buses.
    */
    [[nodiscard]] std::unique_ptr<AudioPlan> build (const runtime::ParameterAuthority& authority,
                                                    const runtime::ParameterAuthority::Frame& frame,
                                                    const AudioPlan* previous,
                                                    const Format& format) const;

    /** Prepares a plan's modules and crossfaders again in place, as fresh ones would be, when every one of
        them was last prepared for this rate, block size and main channel count (the sidechain may differ);
        otherwise touches nothing and returns false. Spares a host that activates twice in a row (some do so
        on their audio thread) building every module anew. Throws as build() does.
    */
    [[nodiscard]] static bool reprepare (const AudioPlan& plan, const Format& format);

private:
    static void prepareInstance (Instance& instance, bool on, const Format& format);

    [[nodiscard]] std::shared_ptr<Instance> makeInstance (schema::Identity id,
                                                          const std::shared_ptr<Instance::BankSource>& source,
                                                          bool on,
                                                          const Format& format) const;

    const ModuleFactory factory;
};

} // namespace qn::vorn
