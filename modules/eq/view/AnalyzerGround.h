#pragma once

namespace qn::ui::model
{

/** The analyzer's background: a dark panel tone or a lighter one. */
enum class AnalyzerGround : int
{
    dark = 0,
    lighter = 1
};

} // namespace qn::ui::model
