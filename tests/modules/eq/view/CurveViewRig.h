/*
 * Test helpers for the curve view. storeLevelRange writes a display range into the EQ's UI
 * settings, and setBand activates a band and sets its type, frequency and gain. ViewRig owns an
 * EQ, a theme and a 1000 × 400 view whose clock reads a field the test controls. refreshAt moves
 * that field before refreshing, so time-based glides can be checked at exact moments.
 */
#pragma once

#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/dsp/EqDisplayAxis.h"
#include "modules/eq/view/CurveView.h"
#include "tests/modules/eq/EqProcessorFixtures.h"

#include <memory>

namespace qn::ui::test
{

inline void storeLevelRange (qn::plugin::QuarnelEqAudioProcessor& eq, float range)
{
    // Reads the current settings first so that only the range changes.
    auto settings = eq.uiSettings();
    settings.levelRangeDb = range;
    eq.applyUiSettings (settings, false);
}

inline void setBand (qn::plugin::QuarnelEqAudioProcessor& eq, int band, double hz, double db, int type = 0)
{
    qn::plugin::test::setPlain (eq, qn::plugin::bandParameterId (band, "active"), 1.0f);
    qn::plugin::test::setPlain (eq, qn::plugin::bandParameterId (band, "type"), (float) type);
    qn::plugin::test::setPlain (eq, qn::plugin::bandParameterId (band, "freq"), (float) hz);
    qn::plugin::test::setPlain (eq, qn::plugin::bandParameterId (band, "gain"), (float) db);
}

/** A view of 1000 x 400 pixels on an own EQ, on a clock the test moves. */
struct ViewRig
{
    explicit ViewRig (float storedRange = 12.0f)
    {
        // The range is stored before the view exists, so the view reads it when built; the
        // snapping test relies on this.
        storeLevelRange (eq, storedRange);
        view = std::make_unique<CurveView> (eq, theme);
        view->liveDisplay = false;
        // The clock reads seconds through this rig, so the view must not outlive it.
        view->setClock ([this] { return seconds; });
        view->setBounds (0, 0, 1000, 400);
    }

    void refreshAt (double time)
    {
        seconds = time;
        view->refreshFromParameters();
    }

    [[nodiscard]] float value (int band, const char* key)
    {
        return eq.rawParameter (qn::plugin::bandParameterId (band, key))();
    }

    /** The x of a frequency on the view's axis. */
    [[nodiscard]] float xOf (double hz) const
    {
        // Uses the same 48 kHz proportion as the view, scaled by its current width.
        return (float) qn::plugin::eqDisplayProportionOf (hz, 48000.0) * (float) view->getWidth();
    }

    qn::plugin::QuarnelEqAudioProcessor eq;
    Theme theme = makeTheme (ThemeId::aqua, false);
    double seconds = 100.0;
    // Declared last, so it is destroyed before eq and seconds, which it and its clock use.
    std::unique_ptr<CurveView> view;
};

} // namespace qn::ui::test
