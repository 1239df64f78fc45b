/*
 * Builds one flat catalogue of parameter rows in a fixed order. First come the instance-one rows
 * of types 0..4, read from their layouts. Next come a bypass switch and one power switch for each
 * of those types, then color's layout rows and its power row. Last come copies for instances
 * 2..maxInstances. Each stage is checked against an expected row count (bypassRow, firstBlockRow,
 * catalogueSize) and all ids must differ; any failure or exception gives false.
 * checkParameterCatalogue compares a catalogue with a reference built once, while rowOfId and
 * isValidValue query single rows.
 */
#include "engine/ParameterCatalogue.h"

#include "engine/LayoutHost.h"
#include "modules/color/ColorParameterLayout.h"
#include "modules/comp/CompParameterLayout.h"
#include "modules/deess/DeEssParameterLayout.h"
#include "modules/eq/EqParameterLayout.h"
#include "modules/gate/GateParameterLayout.h"
#include "modules/limit/LimitParameterLayout.h"

#include <cmath>
#include <optional>
#include <unordered_set>

namespace qn::vorn::schema
{
namespace
{
constexpr int colorType = 5;
constexpr int colorPowerRow = 470;

CatalogueRow switchRow (const juce::String& id, bool isOn, int32_t tag)
{
    // Switch rows are both boolean and discrete with two steps over 0..1, and their default is 1
    // when on and 0 when off.
    return { id, true, true, 2, 0.0f, 1.0f, isOn ? 1.0f : 0.0f, tag };
}

bool appendLayoutRows (Catalogue& rows, int type, int32_t tag)
{
    const auto host = runtime::LayoutHost::make (createModuleParameterLayout (type));
    const auto& parameters = host->getParameters();

    // The count must match parameterCounts, because the instance copies later read
    // parameterCounts[type] rows starting at firstInstanceOneRows[type].
    if (parameters.size() != parameterCounts[type])
        return false;

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            return false;

        const auto& range = ranged->getNormalisableRange();
        // The default is stored as a plain value, converted from the parameter's normalised
        // default.
        rows.push_back ({ rowId ({ type, 1 }, ranged->getParameterID()),
                          ranged->isBoolean(),
                          ranged->isDiscrete(),
                          ranged->getNumSteps(),
                          range.start,
                          range.end,
                          ranged->convertFrom0to1 (ranged->getDefaultValue()),
                          tag });
    }

    return true;
}

int instanceOnePowerRow (int type) noexcept
{
    // Power rows of types 0..4 follow the bypass row directly, so type 2 sits at bypassRow + 3;
    // color's power row is fixed at colorPowerRow.
    return type == colorType ? colorPowerRow : bypassRow + 1 + type;
}

bool buildRows (Catalogue& rows)
{
    rows.reserve ((size_t) catalogueSize);

    for (int type = 0; type < colorType; ++type)
        if (! appendLayoutRows (rows, type, 1))
            return false;

    // The layouts of types 0..4 must exactly fill the rows before the bypass row, or every later
    // index would be shifted.
    if ((int) rows.size() != bypassRow)
        return false;

    rows.push_back (switchRow ("vorn.bypass", false, 1));

    for (int type = 0; type < colorType; ++type)
        rows.push_back (switchRow (powerParameterId ({ type, 1 }), type == 0, 1));

    if (! appendLayoutRows (rows, colorType, 2))
        return false;

    rows.push_back (switchRow (powerParameterId ({ colorType, 1 }), false, 2));

    // Instance one's block must end where the instance copies are expected to start.
    if ((int) rows.size() != firstBlockRow)
        return false;

    // Instances 2..8 repeat the instance-1 rows of every type, each type followed by its power row.
    for (int instance = 2; instance <= maxInstances; ++instance)
    {
        for (int type = 0; type < numModuleTypes; ++type)
        {
            const Identity id { type, static_cast<uint8_t> (instance) };

            for (int i = 0; i < parameterCounts[type]; ++i)
            {
                auto row = rows[(size_t) (firstInstanceOneRows[type] + i)];
                // The new id keeps everything after the first dot of the instance-one id and
                // builds the rest from this instance's identity.
                row.id = rowId (id, row.id.fromFirstOccurrenceOf (".", false, false));
                row.tag = 3;
                rows.push_back (std::move (row));
            }

            // Copying the instance-one power row carries over its default, so type 0's power
            // starts on for every instance.
            auto power = rows[(size_t) instanceOnePowerRow (type)];
            power.id = powerParameterId (id);
            power.tag = 3;
            rows.push_back (std::move (power));
        }
    }

    if ((int) rows.size() != catalogueSize)
        return false;

    // A duplicate id anywhere fails the whole build, because rowOfId only ever finds the first
    // one.
    std::unordered_set<juce::String> ids;

    for (const auto& row : rows)
        if (! ids.insert (row.id).second)
            return false;

    return true;
}

// The layouts are pure, so a fresh build always equals the first successful one; checks compare with it.
const Catalogue* referenceCatalogue()
{
    // The static local is initialised once, even with concurrent callers; a failed build is stored
    // as nullopt and never retried.
    static const std::optional<Catalogue> reference = []() -> std::optional<Catalogue>
    {
        Catalogue rows;

        if (buildParameterCatalogue (rows))
            return rows;

        return std::nullopt;
    }();

    return reference ? &*reference : nullptr;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createModuleParameterLayout (int type)
{
    switch (type)
    {
        case 0:
            return qn::plugin::createParameterLayout();
        case 1:
            return qn::comp::createParameterLayout();
        case 2:
            return deess::createParameterLayout();
        case 3:
            return gate::createParameterLayout();
        case 4:
            return qn::limit::createParameterLayout();
        case 5:
            return qn::color::createParameterLayout();
        default:
            // buildParameterCatalogue catches this, so an unknown type turns into a false result
            // rather than an escaping exception.
            throw std::invalid_argument ("Invalid Vorn module type");
    }
}

bool buildParameterCatalogue (Catalogue& out)
{
    try
    {
        Catalogue rows;

        if (! buildRows (rows))
            return false;

        // out is assigned only after every check has passed, so a failed build leaves it
        // untouched.
        out = std::move (rows);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool checkParameterCatalogue (const Catalogue& catalogue)
{
    try
    {
        const auto* reference = referenceCatalogue();
        // Equality covers the whole vector, so row order and every field must match the reference.
        return reference != nullptr && catalogue == *reference;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

int rowOfId (const Catalogue& catalogue, const juce::String& id)
{
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].id == id)
            return (int) i;

    return -1;
}

bool isValidValue (float value, const CatalogueRow& row) noexcept
{
    if (! std::isfinite (value))
        return false;

    // Boolean rows accept any value from 0 to 1, not only the two ends; they are checked before
    // the discrete test even though switch rows are also discrete.
    if (row.isBoolean)
        return value >= 0.0f && value <= 1.0f;

    // Discrete values are step indices that ignore min and max: with numSteps 4, the values 0, 1,
    // 2 and 3 pass, while 2.5 and 4 fail.
    if (row.isDiscrete)
        return value >= 0.0f && value < (float) row.numSteps && value == std::floor (value);

    return value >= row.min && value <= row.max;
}

} // namespace qn::vorn::schema
