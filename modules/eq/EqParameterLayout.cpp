#include "modules/eq/EqParameterLayout.h"

#include <cmath>

namespace qn::plugin
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Every parameter uses version hint 1.
juce::ParameterID idOf (const juce::String& id)
{
    return { id, 1 };
}

// Skews are derived in single precision from the stored (centre − start) / (end − start) ratios.
float skewForRatio (float ratio)
{
    // JUCE maps a proportion p to start + (end − start) · p^(1/skew), so this skew sends p = 0.5
    // to the given ratio. Each stored ratio puts the centre on the default: for Q, 0.025 +
    // 0.017063165 · 39.975 ≈ 0.7071. Attack centres on 20 ms, and release on 10 + 0.14141414 · 990
    // = 150 ms.
    return std::log (0.5f) / std::log (ratio);
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id,
                                                      const juce::String& name,
                                                      float start,
                                                      float end,
                                                      float skew,
                                                      float defaultValue,
                                                      const juce::String& label)
{
    // An interval of 0 leaves the range continuous.
    return std::make_unique<juce::AudioParameterFloat> (idOf (id),
                                                        name,
                                                        juce::NormalisableRange<float> (start, end, 0.0f, skew),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (idOf (id), name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name, const juce::StringArray& choices)
{
    // Every choice defaults to index 0, which is Bell for the type and Stereo for the placement.
    return std::make_unique<juce::AudioParameterChoice> (idOf (id), name, choices, 0);
}
} // namespace

const juce::StringArray& bandTypeChoices()
{
    static const juce::StringArray choices { "Bell", "LowShelf", "HighShelf", "HighPass", "LowPass", "Notch", "BandPass", "TiltShelf" };
    return choices;
}

const juce::StringArray& placementChoices()
{
    static const juce::StringArray choices { "Stereo", "Left", "Right", "Mid", "Side" };
    return choices;
}

juce::String bandParameterId (int band, const juce::String& key)
{
    // The index is padded to two digits only: band 3 gives "b03_gain", and band 100 would give
    // three digits. Display names use the unpadded index, as in "Band 3 Gain".
    return "b" + juce::String (band).paddedLeft ('0', 2) + "_" + key;
}

void addBandParameters (Layout& layout, int band)
{
    const auto id = [band] (const char* key) { return bandParameterId (band, key); };
    const auto name = [band] (const char* label) { return "Band " + juce::String (band) + " " + label; };

    // This argument order is each band's parameter order. It lists the 16 entries
    // numBandParameters counts, and reordering it shifts every host index.
    layout.add (makeBool (id ("active"), name ("Active"), false),
                makeChoice (id ("type"), name ("Type"), bandTypeChoices()),
                makeFloat (id ("freq"), name ("Frequency"), 10.0f, 30000.0f, 0.25f, 1000.0f, "Hz"),
                makeFloat (id ("gain"), name ("Gain"), -30.0f, 30.0f, 1.0f, 0.0f, "dB"),
                makeFloat (id ("q"), name ("Q"), 0.025f, 40.0f, skewForRatio (0.017063165f), 0.7071f, {}),
                makeFloat (id ("shape"), name ("Shape"), 0.0f, 1.0f, 1.0f, 0.5f, {}),
                makeFloat (id ("slope"), name ("Slope"), 12.0f, 96.0f, 1.0f, 12.0f, "dB/oct"),
                makeChoice (id ("placement"), name ("Placement"), placementChoices()),
                makeBool (id ("bypass"), name ("Bypass"), false),
                makeBool (id ("dyn_active"), name ("Dynamics Active"), false),
                makeFloat (id ("dyn_range"), name ("Dynamics Range"), -30.0f, 30.0f, 1.0f, 0.0f, "dB"),
                makeBool (id ("dyn_auto"), name ("Dynamics Auto"), true),
                makeFloat (id ("dyn_threshold"), name ("Dynamics Threshold"), -60.0f, 0.0f, 1.0f, -30.0f, "dB"),
                makeFloat (id ("dyn_attack"), name ("Dynamics Attack"), 1.0f, 200.0f, skewForRatio (0.095477387f), 20.0f, "ms"),
                makeFloat (id ("dyn_release"), name ("Dynamics Release"), 10.0f, 1000.0f, skewForRatio (0.14141414f), 150.0f, "ms"),
                makeBool (id ("prop_q"), name ("Proportional Q"), true));
}

Layout createParameterLayout()
{
    Layout layout;

    for (int band = 0; band < numBands; ++band)
        addBandParameters (layout, band);

    // The globals come after all 24 bands, at indices 384 to 387.
    layout.add (makeFloat ("out_gain", "Output Gain", -24.0f, 24.0f, 1.0f, 0.0f, "dB"),
                makeFloat ("gain_scale", "Gain Scale", 0.0f, 200.0f, 1.0f, 100.0f, "%"),
                makeBool ("global_bypass", "Global Bypass", false),
                makeBool ("auto_gain", "Auto Gain", false));
    return layout;
}

} // namespace qn::plugin
