#include <gtest/gtest.h>
#include "chip.h"
