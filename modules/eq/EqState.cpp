/*
 * Writes and reads the EQ's saved state. The root is a "QuarnelEQ" tree with a version property, a
 * "PARAMETERS" child and an optional "UI" child. Writing copies trees, so the result never aliases
 * the live state. readUiTree fills each missing property with its default and sanitises the
 * result. readEqState validates through readEqParameters, then merges the incoming parameters with
 * the current ones before a single replaceState.
 */
#include "modules/eq/EqState.h"

#include <set>

namespace qn::plugin
{

namespace
{
    const juce::Identifier rootType { "QuarnelEQ" };
    const juce::Identifier parametersType { "PARAMETERS" };
    const juce::Identifier uiType { "UI" };
    const juce::Identifier versionId { "version" };
} // namespace

juce::ValueTree writeEqState (juce::AudioProcessorValueTreeState& state)
{
    return writeEqState (state.copyState());
}

juce::ValueTree writeEqState (const juce::ValueTree& parameters)
{
    juce::ValueTree root (rootType);
    // The current version is always written, whatever the version of the state read earlier.
    root.setProperty (versionId, eqStateVersion, nullptr);

    // A tree of any other type gives a root with no parameters, which readEqParameters later
    // refuses.
    if (parameters.hasType (parametersType))
        root.appendChild (parameters.createCopy(), nullptr);

    return root;
}

void writeUiTree (juce::ValueTree& eqState, const EqUiSettings& settings)
{
    juce::ValueTree ui (uiType);
    const auto& a = settings.analyzer;
    ui.setProperty ("analyzerProfile", a.profile, nullptr);
    ui.setProperty ("analyzerSource", a.source, nullptr);
    ui.setProperty ("analyzerChannelMode", a.channelMode, nullptr);
    ui.setProperty ("analyzerSlopeComp", a.slopeComp, nullptr);
    ui.setProperty ("analyzerAvgSeconds", a.avgSeconds, nullptr);
    ui.setProperty ("analyzerFrozen", a.frozen, nullptr);
    ui.setProperty ("traceMode", settings.traceMode, nullptr);
    ui.setProperty ("displayRangeDb", settings.displayRangeDb, nullptr);
    // Float fields are stored as doubles and cast back to float on reading.
    ui.setProperty ("levelRangeDb", (double) settings.levelRangeDb, nullptr);
    ui.setProperty ("analyzerSmoothingOct", (double) settings.analyzerSmoothingOct, nullptr);

    if (settings.instanceName.isNotEmpty())
        ui.setProperty ("instanceName", settings.instanceName, nullptr);

    eqState.appendChild (ui, nullptr);
}

std::optional<EqUiSettings> readUiTree (const juce::ValueTree& eqState)
{
    const auto ui = eqState.getChildWithName (uiType);

    if (! ui.isValid())
        return std::nullopt;

    // Each property falls back to the value of the matching field in a default-built settings
    // object.
    const EqUiSettings defaults;
    EqUiSettings s;
    auto& a = s.analyzer;
    a.profile = (int) ui.getProperty ("analyzerProfile", defaults.analyzer.profile);
    a.source = (int) ui.getProperty ("analyzerSource", defaults.analyzer.source);
    a.channelMode = (int) ui.getProperty ("analyzerChannelMode", defaults.analyzer.channelMode);
    a.slopeComp = (int) ui.getProperty ("analyzerSlopeComp", defaults.analyzer.slopeComp);
    a.avgSeconds = (double) ui.getProperty ("analyzerAvgSeconds", defaults.analyzer.avgSeconds);
    a.frozen = (bool) ui.getProperty ("analyzerFrozen", defaults.analyzer.frozen);
    s.traceMode = (int) ui.getProperty ("traceMode", defaults.traceMode);
    s.displayRangeDb = (int) ui.getProperty ("displayRangeDb", defaults.displayRangeDb);
    s.levelRangeDb = (float) (double) ui.getProperty ("levelRangeDb", (double) defaults.levelRangeDb);
    // The smoothing is snapped here and again in sanitised; snapping twice gives the same value.
    s.analyzerSmoothingOct = EqUiSettings::snapSmoothing ((double) ui.getProperty ("analyzerSmoothingOct", (double) defaults.analyzerSmoothingOct));
    s.instanceName = ui.getProperty ("instanceName", juce::String()).toString();
    return s.sanitised();
}

std::optional<juce::ValueTree> readEqParameters (const juce::ValueTree& eqState)
{
    if (! eqState.isValid() || ! eqState.hasType (rootType) || ! eqState.hasProperty (versionId))
        return std::nullopt;

    const auto version = (int) eqState.getProperty (versionId);

    // Versions 1 to 4 are accepted, so a version of 0 or 5 is refused.
    if (version < 1 || version > eqStateVersion)
        return std::nullopt;

    auto parameters = eqState.getChildWithName (parametersType);

    if (! parameters.isValid())
        return std::nullopt;

    return parameters;
}

bool readEqState (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& eqState)
{
    const auto parameters = readEqParameters (eqState);

    if (! parameters.has_value())
        return false;

    // The tree state would set a parameter without a child to its default: it keeps its value instead.
    auto incoming = parameters->createCopy();
    // Collects each id present in the incoming tree; duplicate ids count once.
    std::set<juce::String> named;

    for (const auto& child : incoming)
        named.insert (child.getProperty ("id").toString());

    // Every current parameter missing from the file is appended with its present value. A file
    // holding only b00_gain keeps the other 387 parameters as they are.
    for (const auto& child : state.copyState())
        if (named.count (child.getProperty ("id").toString()) == 0)
            incoming.appendChild (child.createCopy(), nullptr);

    state.replaceState (incoming);
    return true;
}

} // namespace qn::plugin
