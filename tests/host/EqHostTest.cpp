/*
 * Sets the first EQ through host parameters with EqThroughHost and checks measured per-channel
 * sine gains. The cases are a bell's gain at its centre and an octave either side, a left-only
 * band, an exact output gain, and global bypass.
 */
#include "tests/support/MessageLoop.h"
#include "tests/support/ModuleLayout.h"
#include "tests/support/PluginHost.h"
#include "tests/host/EqThroughHost.h"

#include <gtest/gtest.h>

#include <cmath>

using qn::test::EqThroughHost;
using qn::test::PluginHost;

namespace
{
constexpr double rate = EqThroughHost::rate;
} // namespace

TEST (EqThroughHost, BellBoostMeasuresItsGainAtCentreAndOctaves)
{
    EqThroughHost eq;
    ASSERT_NE (eq.plugin, nullptr);
    eq.bell (1000.0f, 12.0f, 1.0f);

    struct Case { double freq, gainDb; };
    // A 12 dB bell with a Q of 1 must measure 3.96 dB an octave below and an octave above its
    // centre, on both channels.
    for (const auto& c : { Case { 1000.0, 12.0 }, Case { 500.0, 3.96 }, Case { 2000.0, 3.96 } })
    {
        const auto measured = eq.gainDbAt (c.freq);
        EXPECT_NEAR (measured[0], c.gainDb, 0.05) << c.freq << " Hz";
        EXPECT_NEAR (measured[1], c.gainDb, 0.05) << c.freq << " Hz";
    }
}

TEST (EqThroughHost, LeftPlacementLeavesTheRightChannelAlone)
{
    EqThroughHost eq;
    ASSERT_NE (eq.plugin, nullptr);
    eq.bell (1000.0f, 12.0f, 1.0f, 1);

    const auto measured = eq.gainDbAt (1000.0);
    EXPECT_NEAR (measured[0], 12.0, 0.05);
    EXPECT_NEAR (measured[1], 0.0, 0.001);
}

TEST (EqThroughHost, GlobalBypassGivesTheInputBackAndOutputGainIsExact)
{
    EqThroughHost eq;
    ASSERT_NE (eq.plugin, nullptr);

    eq.set ("out_gain", "Output Gain", 6.0f);
    auto measured = eq.gainDbAt (1000.0);
    EXPECT_NEAR (measured[0], 6.0, 0.01); // 10^(6/20), not a doubling

    eq.bell (1000.0f, 12.0f, 1.0f);
    // With global bypass on, both channels must read 0 dB, so neither the bell nor the output gain
    // set earlier remains.
    eq.set ("global_bypass", "Global Bypass", 1.0f);
    measured = eq.gainDbAt (1000.0);
    EXPECT_NEAR (measured[0], 0.0, 0.001);
    EXPECT_NEAR (measured[1], 0.0, 0.001);
}

