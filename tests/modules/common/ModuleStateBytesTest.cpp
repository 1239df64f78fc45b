/*
 * Checks that four module processors, each alone and each given a chain's parameter source, save
 * state bytes that hash to fixed values and load back. Each case sets its listed parameters in
 * order and saves. It then hashes every byte plus the length, destroys the saving processor, loads
 * the bytes into a fresh processor and reads back the last listed parameter. The case's type
 * number, from 1 to 4, selects the processor both in the dispatch below and in
 * TestChain::addModule.
 */
#include "tests/support/GoldenHash.h"
#include "tests/support/TestChain.h"

#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/gate/GateProcessor.h"
#include "modules/limit/QuarnelLimitAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using qn::test::TestChain;

// ownHash is expected when no source is given; chainHash is expected when the processor is saved
// with a chain's source.
struct StateCase
{
    const char* name;
    int type;
    std::vector<std::pair<const char*, float>> values;
    uint64_t ownHash, chainHash;
};

uint64_t hashOf (const juce::MemoryBlock& block)
{
    qn::test::Hash hash;

    // The cast through uint8_t keeps bytes above 127 from sign-extending: a byte of 0xff is added
    // as 255, not as 0xffffffff.
    for (size_t i = 0; i < block.getSize(); ++i)
        hash.add ((uint32_t) (uint8_t) block[i]);

    hash.add ((uint32_t) block.getSize());
    return hash.value;
}

// The holder owns the new processor; the returned pointer stays valid only while the holder lives.
template <typename Processor>
Processor* makeProcessor (std::unique_ptr<juce::AudioProcessor>& holder, qn::parameters::ExternalParameterSource* source)
{
    // Processors whose constructor takes a leading bool get false there; the choice is made at
    // compile time.
    if constexpr (std::is_constructible_v<Processor, bool, qn::parameters::ExternalParameterSource*>)
        holder = std::make_unique<Processor> (false, source);
    else
        holder = std::make_unique<Processor> (source);

    return static_cast<Processor*> (holder.get());
}

/** Saves a processor of the case's type with the case's values, then loads the bytes into a fresh one of
    the same mode and hands back its reader. */
template <typename Processor>
std::pair<juce::MemoryBlock, float> saveAndReload (const StateCase& c, qn::parameters::ExternalParameterSource* source,
                                                   qn::parameters::ExternalParameterSource* reloadSource)
{
    std::unique_ptr<juce::AudioProcessor> holder, reloadHolder;
    auto* processor = makeProcessor<Processor> (holder, source);

    for (const auto& [id, value] : c.values)
    {
        auto* parameter = processor->findParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);
    // The saving processor is destroyed before the reload, so the reloaded value can come only
    // from the bytes.
    holder.reset();

    auto* reloaded = makeProcessor<Processor> (reloadHolder, reloadSource);
    reloaded->setStateInformation (bytes.getData(), (int) bytes.getSize());
    // Only the last listed value is read back; ignoreUnused silences the warning for the unused
    // binding.
    const auto& [lastId, lastValue] = c.values.back();
    juce::ignoreUnused (lastValue);
    return { bytes, reloaded->rawParameter (lastId)() };
}

std::pair<juce::MemoryBlock, float> saveAndReload (const StateCase& c, qn::parameters::ExternalParameterSource* source,
                                                   qn::parameters::ExternalParameterSource* reloadSource)
{
    switch (c.type)
    {
        case 1: return saveAndReload<qn::comp::QuarnelCompAudioProcessor> (c, source, reloadSource);
        case 2: return saveAndReload<deess::DeEssProcessor> (c, source, reloadSource);
        case 3: return saveAndReload<gate::GateProcessor> (c, source, reloadSource);
        // Type 4, and any number outside 1 to 3, selects the limiter.
        default: return saveAndReload<qn::limit::QuarnelLimitAudioProcessor> (c, source, reloadSource);
    }
}

/** The saved bytes of the compressor, de-esser, gate and limiter, on their own and in the chain, are those
    earlier builds wrote (and so load as they did): a state a user saved keeps its meaning. Each case saves,
    hashes every byte, and loads the bytes back into a fresh processor of the same mode. */
TEST (ModuleStateBytes, AreThoseEarlierBuildsWroteAndLoadBack)
{
    const StateCase cases[] = {
        { "comp", 1, { { "ratio", 8.0f }, { "threshold_db", -31.0f } }, 0xb20629c7a97342eaull, 0x85104eee06d7c7daull },
        { "deess", 2, { { "threshold_db", -41.0f }, { "lookahead_ms", 4.0f } }, 0xe5f9c42c4e248e79ull, 0xd7fddb07bee82d69ull },
        { "gate", 3, { { "threshold_db", -52.0f }, { "lookahead_ms", 6.0f } }, 0x1a84be4638557957ull, 0x0931375a695b6567ull },
        { "limit", 4, { { "in_gain", 3.0f }, { "threshold", -7.0f } }, 0xe4cdec262e616b0bull, 0x60635717c6ecc3cbull },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = c.values.back().second;

        const auto [own, ownReloaded] = saveAndReload (c, nullptr, nullptr);
        // On a mismatch the actual hash is printed in hex, together with the byte count.
        EXPECT_EQ (hashOf (own), c.ownHash) << std::hex << "0x" << hashOf (own) << std::dec << " (own, " << own.getSize() << " bytes)";
        EXPECT_FLOAT_EQ (ownReloaded, expected);

        TestChain chain, other;
        // A second chain of the same type gives the reload a source of its own, separate from the
        // one the bytes were saved with.
        const auto slot = chain.addModule (c.type);
        const auto otherSlot = other.addModule (c.type);
        // If either chain has no slot for the module, this case stops here rather than using an
        // empty optional.
        ASSERT_TRUE (slot.has_value() && otherSlot.has_value());
        const auto source = chain.newestSource (*slot);
        const auto otherSource = other.newestSource (*otherSlot);

        const auto [inChain, chainReloaded] = saveAndReload (c, source.get(), otherSource.get());
        EXPECT_EQ (hashOf (inChain), c.chainHash) << std::hex << "0x" << hashOf (inChain) << std::dec << " (chain, " << inChain.getSize() << " bytes)";
        EXPECT_FLOAT_EQ (chainReloaded, expected);
    }
}

} // namespace
