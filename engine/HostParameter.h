#pragma once

#include "engine/PrototypedParameter.h"

#include "engine/ParameterAuthority.h"

#include <atomic>
#include <memory>

namespace qn::vorn::runtime
{

/** One of the 3761 parameters the host sees. It owns no value: it reads and writes the value object that
    the newest frame holds for its row, lock-free, so that publishing a frame replaces what every host
    parameter reads and an automation write is one 64-bit store.
*/
class ParameterAuthority::HostParameter final : public PrototypedParameter
{
public:
    /** Shared with the editor-side parameter objects, which can tell from it whether this parameter still
        exists: the owner pointer is cleared by the destructor.
    */
    struct Lifetime
    {
        std::atomic<HostParameter*> owner { nullptr };
    };

    HostParameter (ParameterAuthority& authority, int row);
    ~HostParameter() override;

    [[nodiscard]] int row() const noexcept { return catalogueRow; }
    [[nodiscard]] ParameterAuthority& getAuthority() const noexcept { return authority; }
    [[nodiscard]] std::shared_ptr<Lifetime> lifetime() const noexcept { return life; }

    //==============================================================================
    float getValue() const override;
    void setValue (float newValue) override;

private:
    std::shared_ptr<Lifetime> life;
    ParameterAuthority& authority;
    const int catalogueRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParameter)
};

} // namespace qn::vorn::runtime
