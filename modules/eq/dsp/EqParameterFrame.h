#pragma once

#include "modules/eq/EqParameterLayout.h"

#include <array>
#include <cstdint>

namespace qn::plugin
{

/** One band's values as the filter designers and the band engine read them. */
struct EqBandRecord
{
    bool active = false;
    bool bypass = false;
    std::int32_t type = 0;      // "type" choice index: Bell, LowShelf, HighShelf, HighPass, LowPass, Notch, BandPass, TiltShelf
    std::int32_t placement = 0; // "placement" choice index: Stereo, Left, Right, Mid, Side
    double freq = 1000.0;       // Hz
    double gain = 0.0;          // dB, as set (the gain scale is applied by the designer)
    double q = 0.7071;          // effective Q, after proportional Q
    double shape = 0.5;
    double slope = 12.0; // dB per octave

    /** A band sounds only when it is active and not bypassed. */
    bool isEnabled() const noexcept { return active && ! bypass; }
};

/** One band's dynamic-EQ values, with copies of the band's frequency and effective Q. */
struct EqDynamicsRecord
{
    bool dynActive = false;
    double dynRange = 0.0; // dB, negative cuts
    bool dynAuto = true;
    double dynThreshold = -30.0; // dB
    double dynAttack = 20.0;     // ms
    double dynRelease = 150.0;   // ms
    double freq = 1000.0;        // Hz
    double q = 0.7071;

    bool operator== (const EqDynamicsRecord&) const noexcept = default;
};

/** The snapshot of every EQ value that one block of audio uses; default-constructed it holds the defaults. */
struct EqParameterFrame
{
    std::array<EqBandRecord, numBands> bands {};
    double outputGainDb = 0.0;
    double gainScale = 1.0; // "gain_scale" as a factor, 1 = 100 %
    std::array<EqDynamicsRecord, numBands> dynamics {};
};

} // namespace qn::plugin
