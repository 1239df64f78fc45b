#pragma once

#include "modules/common/SegmentedChoiceControl.h"

namespace gate::ui
{
using SegmentedChoiceControl = qn::ui::SegmentedChoiceControl;
} // namespace gate::ui
