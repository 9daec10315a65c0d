#pragma once

#include "data/message.h"
#include "data/module.h"

namespace data {

// Loads the selected module and message afresh, as DOS loading the program would.
void reset_state();

}  // namespace data
