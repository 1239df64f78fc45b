/*
 * Tests statusText, which builds the editor's one-line status from a list of powered module names
 * and several other inputs. Those inputs are the number of modules that are off, whether the chain
 * is empty, whether the plugin is bypassed, the latency in samples and the sample rate. The cases
 * show the order of the rules: bypass comes before everything else, then an empty chain, then no
 * module on. Only after that come the list of names, the off count and the latency. Parts are
 * joined by a space, a middle dot and a space, and the second test checks the exact bytes of that
 * separator.
 */
#include "editor/StatusText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qn::vorn::ui
{
namespace
{

/** The parts of an expected line joined by space, middle dot, space. */
juce::String line (std::initializer_list<const char*> parts)
{
    // Each part is converted from UTF-8, so expected text may contain characters other than ASCII.
    juce::StringArray array;
    for (const auto* part : parts)
        array.add (juce::String::fromUTF8 (part));
    return array.joinIntoString (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
}

TEST (StatusText, FollowsTheFourRulesInOrder)
{
    struct Case
    {
        juce::StringArray names;
        int off;
        bool empty;
        bool bypassed;
        int latency;
        double rate;
        juce::String expected;
    };

    // The closing part that all three early-out rules share.
    const auto unchanged = "audio passes through unchanged";
    // Up to three names are joined with commas and "and", and four or more become a count. Latency
    // of zero or less reads "no added latency", and a rate of 0 reports plain samples. Otherwise
    // the latency is given in milliseconds with one decimal, rounded half up, for example 256 /
    // 48000 = 5.33 ms, shown as "5.3".
    const std::vector<Case> cases {
        { {}, 0, true, true, 0, 48000.0, line ({ "Vorn bypassed", unchanged }) },
        { { "EQ" }, 0, false, true, 256, 48000.0, line ({ "Vorn bypassed", unchanged }) },
        { {}, 0, true, false, 0, 48000.0, line ({ "No modules", unchanged }) },
        { {}, 2, false, false, 0, 48000.0, line ({ "All modules off", unchanged }) },
        { {}, 1, false, false, 512, 48000.0, line ({ "All modules off", unchanged }) },
        { { "EQ" }, 1, false, false, 0, 48000.0, line ({ "EQ on", "1 off", "no added latency" }) },
        { { "EQ", "Comp" }, 0, false, false, -5, 48000.0, line ({ "EQ and Comp on", "no added latency" }) },
        { { "EQ", "Comp 2", "Limit" }, 0, false, false, 256, 48000.0, line ({ "EQ, Comp 2 and Limit on", "5.3 ms latency" }) },
        { { "EQ", "Comp", "Gate", "Limit" }, 2, false, false, 0, 48000.0, line ({ "4 modules on", "2 off", "no added latency" }) },
        { { "EQ", "Comp", "Gate", "Limit", "Color" }, 0, false, false, 0, 0.0, line ({ "5 modules on", "no added latency" }) },
        { { "Comp" }, 0, false, false, 64, 0.0, line ({ "Comp on", "64 samples latency" }) },
        { { "Comp" }, 3, false, false, 12345, 0.0, line ({ "Comp on", "3 off", "12345 samples latency" }) },
        // Exactly 2.25 ms: half up, which neither a half-to-even formatter nor 108 * (1000 / 48000) gives.
        { { "De-Ess" }, 0, false, false, 108, 48000.0, line ({ "De-Ess on", "2.3 ms latency" }) },
        { { "Gate" }, 0, false, false, 48, 48000.0, line ({ "Gate on", "1.0 ms latency" }) },
        { { "Gate" }, 0, false, false, 1, 44100.0, line ({ "Gate on", "0.0 ms latency" }) },
        { { "Limit" }, 0, false, false, 12000, 1000.0, line ({ "Limit on", "12000.0 ms latency" }) },
        { { "Limit" }, 0, false, false, 441, 44100.5, line ({ "Limit on", "10.0 ms latency" }) },
        { { "Limit" }, 0, false, false, 2147483647, 8000.0, line ({ "Limit on", "268435455.9 ms latency" }) },
    };

    // The failure message lists every input, so a failing case can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ (statusText (c.names, c.off, c.empty, c.bypassed, c.latency, c.rate), c.expected)
            << c.names.joinIntoString ("|") << " off " << c.off << " latency " << c.latency << " @ " << c.rate;
}

TEST (StatusText, TheSeparatorIsSpaceMiddleDotSpaceInUtf8)
{
    // A rate of 0 is valid input here, since the empty chain's message never reports latency.
    const auto text = statusText ({}, 0, true, false, 0, 0.0);
    const char expected[] = "No modules \xc2\xb7 audio passes through unchanged";
    EXPECT_STREQ (text.toRawUTF8(), expected);
    // The byte length also matches, so the text has exactly the two-byte middle dot and nothing
    // after it.
    EXPECT_EQ (std::strlen (text.toRawUTF8()), sizeof (expected) - 1);
}

} // namespace
} // namespace qn::vorn::ui
