/*
 * Couples a slider's parameter with its linked one during a drag. Drag start records both plain
 * values and opens the follower's gesture. Each value change moves both by one limited delta from
 * those starts. Drag end or destruction closes the gesture through settle. The module and id are
 * fetched through the getters at each drag start.
 */
#include "editor/LinkCoupler.h"

namespace qn::vorn::ui
{
namespace
{
    float plainValueOf (const juce::RangedAudioParameter& parameter)
    {
        // getValue is normalised, so it is mapped back to plain units, in which the deltas are
        // measured.
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    void setPlainValue (juce::RangedAudioParameter& parameter, float value)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }
} // namespace

LinkCoupler::LinkCoupler (std::function<Module*()> moduleGetter,
                          std::function<juce::String()> idGetter,
                          juce::Slider& s,
                          bool& applyingFlag)
    : moduleOf (std::move (moduleGetter))
    , idOf (std::move (idGetter))
    , slider (s)
    , applying (applyingFlag)
{
    slider.addListener (this);
}

LinkCoupler::~LinkCoupler()
{
    settle();
    slider.removeListener (this);
}

void LinkCoupler::settle()
{
    if (follower != nullptr)
        follower->endChangeGesture();

    follower = nullptr;
    leader = nullptr;
}

void LinkCoupler::sliderDragStarted (juce::Slider*)
{
    // A new drag first closes any pairing still open.
    settle();

    // Ctrl moves the slider's own parameter alone; Ctrl-click resets arrive here as drags too.
    if (juce::ModifierKeys::currentModifiers.isCommandDown())
        return;

    auto* module = moduleOf();

    if (module == nullptr)
        return;

    const auto id = idOf();
    leader = module->findParameter (id);
    // Only the follower's gesture is opened here; the leader's belongs to the slider's own
    // attachment.
    follower = leader != nullptr ? module->linkedParameter (id) : nullptr;

    if (follower == nullptr)
    {
        follower = nullptr;
        leader = nullptr;
        return;
    }

    leaderStart = plainValueOf (*leader);
    followerStart = plainValueOf (*follower);
    follower->beginChangeGesture();
}

void LinkCoupler::sliderValueChanged (juce::Slider*)
{
    if (! isCoupling() || busy || applying)
        return;

    const auto& range = leader->getNormalisableRange();
    const auto s = range.start, e = range.end;
    auto delta = (float) slider.getValue() - leaderStart;

    // Both move by one delta that keeps either start inside the leader's range.
    const auto low = juce::jmax (s - followerStart, s - leaderStart);
    const auto high = juce::jmin (e - followerStart, e - leaderStart);
    delta = low > delta ? low : juce::jmin (high, delta);

    // busy blocks re-entry if setting the parameters changes the slider again.
    const juce::ScopedValueSetter<bool> guard (busy, true);
    setPlainValue (*leader, juce::jlimit (s, e, leaderStart + delta));

    const auto& followerRange = follower->getNormalisableRange();
    // The shared limit used only the leader's range, so the follower is clamped to its own range
    // as well.
    setPlainValue (*follower, juce::jlimit (followerRange.start, followerRange.end, followerStart + delta));
}

void LinkCoupler::sliderDragEnded (juce::Slider*)
{
    settle();
}

} // namespace qn::vorn::ui
