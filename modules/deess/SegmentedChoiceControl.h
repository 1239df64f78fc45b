#pragma once

#include "modules/common/SegmentedChoiceControl.h"

namespace deess::ui
{
using SegmentedChoiceControl = qn::ui::SegmentedChoiceControl;
} // namespace deess::ui
