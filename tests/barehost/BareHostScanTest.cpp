#include "tests/barehost/BareVst3Host.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>

namespace qn::test::bare
{
namespace
{

/** One scanner pass over a bundle: open, create, read, activate, process, deactivate, release, close. */
void scanOnce (const std::string& bundle, int pass)
{
    SCOPED_TRACE (bundle + ", pass " + std::to_string (pass));

    std::string error;
    auto module = Vst3Module::open (bundle, error);
    ASSERT_NE (module, nullptr) << error;

    {
        auto effect = Vst3Effect::create (*module, error);
        ASSERT_NE (effect, nullptr) << error;

        const auto report = effect->scan();
        EXPECT_EQ (report.factoryVendor, "Quarnel Audio");
        EXPECT_EQ (report.effectName, "QN Vorn");
        EXPECT_EQ (report.effectCategory, "Fx");
        EXPECT_EQ (report.effectVersion, "1.0.0");
        EXPECT_EQ (report.inputBuses, (std::vector<std::string> { "Input", "Sidechain" }));
        EXPECT_EQ (report.outputBuses, (std::vector<std::string> { "Output" }));
        EXPECT_EQ (report.parameterCount, 3761);

        constexpr int blockSize = 256;
        ASSERT_TRUE (effect->activate (48000.0, blockSize));

        std::mt19937 random ((unsigned) pass);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> in[2], out[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            in[ch].resize (blockSize);
            out[ch].resize (blockSize);
        }

        const float* inputs[2] = { in[0].data(), in[1].data() };
        float* outputs[2] = { out[0].data(), out[1].data() };

        for (int block = 0; block < 16; ++block)
        {
            for (auto& channel : in)
                for (auto& x : channel)
                    x = noise (random);

            ASSERT_TRUE (effect->process (inputs, outputs, blockSize));

            // The factory chain's only powered module is a flat EQ: the noise comes back.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (out[ch][(size_t) i], in[ch][(size_t) i], 1.0e-4f) << "channel " << ch << ", sample " << i;
        }

        effect->deactivate();
    }

    module.reset();
}

} // namespace

TEST (BareVst3Host, ScansProcessesAndClosesTheBundleRepeatedlyWithoutARunLoop)
{
    const qn::test::Watchdog watchdog (std::chrono::seconds (60), "four scanner passes"); // a hang is the fault looked for
    const auto start = std::chrono::steady_clock::now();

    for (int pass = 0; pass < 4; ++pass)
    {
        scanOnce (VORN_VST3_BUNDLE, pass);

        if (HasFatalFailure())
            return;
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (seconds, 20.0) << "four scanner passes should take a few seconds";
    RecordProperty ("seconds", std::to_string (seconds));
}

// The bundle `cmake --install` staged as a package build does (tests/cmake/InstallTest.cmake), found as a
// host finds plug-ins in <prefix>/lib/vst3: the installed copy is whole and needs nothing of the build tree.
TEST (InstalledBundle, AHostScanningTheVst3FolderFindsLoadsAndProcessesIt)
{
    std::vector<std::string> bundles;

    for (const auto& entry : std::filesystem::directory_iterator (VORN_STAGED_VST3_DIR))
        if (entry.path().extension() == ".vst3")
            bundles.push_back (entry.path().string());

    ASSERT_EQ (bundles.size(), 1u) << "in " << VORN_STAGED_VST3_DIR;
    EXPECT_EQ (std::filesystem::path (bundles[0]).filename(), "QN Vorn.vst3");
    scanOnce (bundles[0], 0);
}

} // namespace qn::test::bare
