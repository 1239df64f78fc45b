#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace qn::vorn::schema
{

/** One host parameter of the chain's fixed catalogue, described by plain values. */
struct CatalogueRow
{
    juce::String id;            ///< host parameter id
    bool isBoolean = false;     ///< the parameter is a switch
    bool isDiscrete = false;    ///< the parameter takes whole steps
    int32_t numSteps = 0;       ///< step count as the parameter reports it
    float min = 0.0f;           ///< start of the plain range
    float max = 0.0f;           ///< end of the plain range
    float defaultValue = 0.0f;  ///< default plain value
    int32_t tag = 1;            ///< version hint of the host parameter id (1, 2 or 3)

    bool operator== (const CatalogueRow&) const = default;
};

/** The catalogue in row order; a complete one holds exactly catalogueSize rows. */
using Catalogue = std::vector<CatalogueRow>;

/** Number of rows the host always sees. */
inline constexpr int catalogueSize = 3761;

/** Row of "vorn.bypass". */
inline constexpr int bypassRow = 448;

/** Parameters per module type, in type order eq, comp, deess, gate, limit, color. */
inline constexpr int parameterCounts[] = { 388, 21, 14, 16, 9, 16 };

/** First row of each type's instance-1 parameters. */
inline constexpr int firstInstanceOneRows[] = { 0, 388, 409, 423, 439, 454 };

/** Rows per block of instances 2..8 (every type's parameters plus its power row). */
inline constexpr int instanceBlockRows = 470;

/** First row of the instance 2 block. */
inline constexpr int firstBlockRow = 471;

} // namespace qn::vorn::schema
