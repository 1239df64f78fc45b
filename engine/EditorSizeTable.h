#pragma once

#include <array>

namespace qn::ui
{

/** One of the three window sizes offered by the wide module editors and the older chain's window. */
struct EditorSizeRow
{
    const char* name;
    int width;
    int height;
};

inline constexpr std::array<EditorSizeRow, 3> editorSizeTable { {
    { "Small", 800, 480 },
    { "Medium", 1100, 600 },
    { "Large", 1300, 720 },
} };

} // namespace qn::ui
