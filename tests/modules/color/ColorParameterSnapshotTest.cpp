/*
 * Tests readColorParameters, which turns table-ordered raw readers into a typed snapshot, and
 * LinearRamp, which steps a double toward a target over a set number of samples. RawBank supplies
 * the readers and records each call, so the tests can check reading order, row-to-field mapping,
 * the style and switch rules, and the default used for a null reader. The ramp tests compare
 * next() with advance() and check that the final step lands exactly on the target.
 */
#include "modules/color/ColorParameterSnapshot.h"
#include "modules/color/LinearRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace qn::color;

// Sixteen raw values whose readers log the order in which they are called.
struct RawBank
{
    // Each reader's context points at a cell, which carries its row and a pointer back to the
    // bank, so a captureless reader can still log into calls.
    struct Cell
    {
        RawBank* bank;
        int row;
        float value;
    };

    RawBank()
    {
        // Every cell starts at its row's table default, so rows a test leaves alone read their
        // defaults.
        for (int row = 0; row < numParameters; ++row)
            cells[(size_t) row] = { this, row, colorParameterTable[(size_t) row].defaultValue };
    }

    ColorRawReads reads()
    {
        ColorRawReads r;

        // The reader captures nothing and reaches its cell through the context pointer, so one
        // body serves every row.
        for (size_t row = 0; row < r.size(); ++row)
            r[row] = { &cells[row], [] (const void* c)
                       {
                           auto* cell = static_cast<const Cell*> (c);
                           cell->bank->calls.push_back (cell->row);
                           return cell->value;
                       } };

        return r;
    }

    // Matches by table id; an id that is not in the table changes nothing.
    void set (const char* id, float value)
    {
        for (auto& cell : cells)
            if (std::string (colorParameterTable[(size_t) cell.row].id) == id)
                cell.value = value;
    }

    std::array<Cell, numParameters> cells {};
    std::vector<int> calls;
};

TEST (ColorParameterSnapshot, DefaultsReadEveryRowOnceInTableOrder)
{
    RawBank bank;
    const auto s = readColorParameters (bank.reads());

    std::vector<int> expected;

    for (int row = 0; row < numParameters; ++row)
        expected.push_back (row);

    // Reading calls each reader exactly once, starting at row 0, so calls must list 0, 1, 2 and so
    // on in table order.
    EXPECT_EQ (bank.calls, expected);
    EXPECT_EQ (s.style, 0);
    EXPECT_EQ (s.drive, 0.25f);
    EXPECT_EQ (s.mix, 1.0f);
    EXPECT_EQ (s.lowCutHz, 20.0f);
    EXPECT_EQ (s.highCutHz, 20000.0f);
    EXPECT_FALSE (s.dynamicsOn || s.compensate || s.lowCutOn || s.highCutOn || s.bypass || s.autoGain);
}

TEST (ColorParameterSnapshot, EachFieldComesFromItsOwnRow)
{
    // Distinct values per row catch a swapped field (the snapshot's order is not the table's).
    RawBank bank;
    bank.set ("drive", 0.11f);
    bank.set ("character", -0.22f);
    bank.set ("dynamics", 0.33f);
    bank.set ("tone", -0.44f);
    bank.set ("mix", 0.55f);
    bank.set ("outputDb", -6.5f);
    bank.set ("inputDb", 7.5f);
    bank.set ("lowCutHz", 120.0f);
    bank.set ("highCutHz", 9000.0f);
    bank.set ("dynamicsOn", 1.0f);
    bank.set ("highCutOn", 1.0f);
    bank.set ("autoGain", 1.0f);

    const auto s = readColorParameters (bank.reads());
    EXPECT_EQ (s.drive, 0.11f);
    EXPECT_EQ (s.character, -0.22f);
    EXPECT_EQ (s.dynamics, 0.33f);
    EXPECT_EQ (s.tone, -0.44f);
    EXPECT_EQ (s.mix, 0.55f);
    EXPECT_EQ (s.outputDb, -6.5f);
    EXPECT_EQ (s.inputDb, 7.5f);
    EXPECT_EQ (s.lowCutHz, 120.0f);
    EXPECT_EQ (s.highCutHz, 9000.0f);
    EXPECT_TRUE (s.dynamicsOn);
    EXPECT_TRUE (s.highCutOn);
    EXPECT_TRUE (s.autoGain);
    EXPECT_FALSE (s.compensate || s.lowCutOn || s.bypass);
}

TEST (ColorParameterSnapshot, StyleSwitchesAndFloatsFollowTheReadingRules)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Style keeps the whole part of a value from 0 to 2, so 1.9 and 1.99 give 1. Anything above 2,
    // below 0, NaN or infinite falls to 0; for example 2.5 gives 0, not 2.
    const struct { float raw; int style; } styles[] = { { 2.5f, 0 }, { -1.0f, 0 }, { -0.2f, 0 }, { nan, 0 }, { inf, 0 },
                                                        { 1.99f, 1 }, { 1.9f, 1 }, { 2.0f, 2 }, { 0.0f, 0 } };

    for (const auto& c : styles)
    {
        RawBank bank;
        bank.set ("style", c.raw);
        EXPECT_EQ (readColorParameters (bank.reads()).style, c.style) << c.raw;
    }

    // A switch is on from 0.5 upward; NaN compares false and reads as off.
    const struct { float raw; bool on; } switches[] = { { 0.49f, false }, { 0.5f, true }, { 1.0f, true }, { nan, false } };

    for (const auto& c : switches)
    {
        RawBank bank;

        for (const auto* id : { "dynamicsOn", "compensate", "lowCutOn", "highCutOn", "bypass", "autoGain" })
            bank.set (id, c.raw);

        const auto s = readColorParameters (bank.reads());
        EXPECT_EQ (s.dynamicsOn, c.on) << c.raw;
        EXPECT_EQ (s.compensate, c.on) << c.raw;
        EXPECT_EQ (s.lowCutOn, c.on) << c.raw;
        EXPECT_EQ (s.highCutOn, c.on) << c.raw;
        EXPECT_EQ (s.bypass, c.on) << c.raw;
        EXPECT_EQ (s.autoGain, c.on) << c.raw;
    }

    // Floats pass unclamped and unchecked; the engine sanitises them.
    RawBank bank;
    bank.set ("drive", nan);
    bank.set ("mix", 7.0f);
    bank.set ("inputDb", -inf);
    const auto s = readColorParameters (bank.reads());
    EXPECT_TRUE (std::isnan (s.drive));
    EXPECT_EQ (s.mix, 7.0f);
    EXPECT_EQ (s.inputDb, -inf);
}

TEST (ColorParameterSnapshot, NullReaderReadsTheRowDefault)
{
    RawBank bank;
    bank.set ("mix", 0.3f);
    auto reads = bank.reads();
    // Clearing the reader at index 6, mix's row, makes the snapshot take that row's table default
    // of 1.0 instead of the 0.3 set above.
    reads[6] = {};
    EXPECT_EQ (readColorParameters (reads).mix, 1.0f);
}

TEST (LinearRamp, StepsEvenlyAndLandsExactlyOnTheTarget)
{
    LinearRamp ramp;
    ramp.setAll (0.1);
    // From 0.1 to 0.7 in 3 steps: the step is 0.2, giving 0.3, 0.5 and then exactly 0.7; after
    // that next() keeps returning the target.
    ramp.setTarget (0.7, 3);
    EXPECT_NEAR (ramp.next(), 0.3, 1e-15);
    EXPECT_NEAR (ramp.next(), 0.5, 1e-15);
    EXPECT_EQ (ramp.next(), 0.7);
    EXPECT_FALSE (ramp.isRunning());
    EXPECT_EQ (ramp.next(), 0.7);

    // An equal target does not restart the ramp; a new one starts from where the value stands.
    ramp.setTarget (1.0, 10);
    // The ramp stands at 0.73 after one step of 0.03, with 9 steps left. The repeated target keeps
    // that count, while the new target 0.0 starts 4 steps of -0.73 / 4.
    ramp.next();
    ramp.setTarget (1.0, 10);
    EXPECT_EQ (ramp.remaining, 9);
    ramp.setTarget (0.0, 4);
    EXPECT_EQ (ramp.remaining, 4);
    EXPECT_NEAR (ramp.step, -(0.7 + 0.03) / 4.0, 1e-15);

    // Odd lengths with awkward steps still end on the target bit for bit.
    ramp.setAll (0.0);
    // Adding 1/21 seven times need not give one third bit for bit, so this checks that the final
    // step lands on the target itself.
    ramp.setTarget (1.0 / 3.0, 7);

    for (int i = 0; i < 7; ++i)
        ramp.next();

    EXPECT_EQ (ramp.current, 1.0 / 3.0);
}

TEST (LinearRamp, AdvanceGivesTheValuesOfNextInPiecesOfAnyLength)
{
    // Pieces that end before, on and after the ramp's end, a ramp of one step, and empty pieces.
    struct Case
    {
        int length;
        std::vector<int> pieces;
    };

    // For length 7, the pieces 3, 0, 3 stop short, the 1 reaches the end and the 5 continues past
    // it. Pieces 7 then 2 end exactly on it and go on, and 12 crosses it in one piece; the
    // length-1 cases cover a one-step ramp.
    const Case cases[] = { { 7, { 3, 0, 3, 1, 5 } }, { 7, { 7, 2 } }, { 7, { 12 } }, { 1, { 1, 1 } }, { 1, { 4 } } };

    for (const auto& c : cases)
    {
        LinearRamp stepped, advanced;

        for (auto* ramp : { &stepped, &advanced })
        {
            ramp->setAll (0.1);
            ramp->setTarget (1.0 / 3.0, c.length);
        }

        for (const auto piece : c.pieces)
        {
            // One extra slot pre-filled with -1 catches advance writing past the piece's length.
            std::vector<double> values ((size_t) piece + 1, -1.0);
            advanced.advance (values.data(), piece);

            for (int i = 0; i < piece; ++i)
                EXPECT_EQ (values[(size_t) i], stepped.next()) << c.length << " at " << i;

            EXPECT_EQ (values[(size_t) piece], -1.0);
            EXPECT_EQ (advanced.current, stepped.current);
            EXPECT_EQ (advanced.remaining, stepped.remaining);
        }
    }
}

TEST (LinearRamp, NaNAlwaysRetargets)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    LinearRamp ramp;
    ramp.setAll (0.5);
    // A NaN target never compares equal, so each setTarget involving NaN restarts the count, and
    // the current value becomes NaN once the steps run out.
    ramp.setTarget (nan, 2);
    EXPECT_EQ (ramp.remaining, 2);
    ramp.next();
    ramp.next();
    EXPECT_TRUE (std::isnan (ramp.current));

    // From NaN to a number, and NaN again after NaN: both retarget.
    ramp.setTarget (nan, 2);
    EXPECT_EQ (ramp.remaining, 2);
    ramp.setTarget (0.25, 1);
    EXPECT_EQ (ramp.next(), 0.25);
}

} // namespace
