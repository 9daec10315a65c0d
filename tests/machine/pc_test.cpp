#include "machine/pc.h"
#include <gtest/gtest.h>
#include <memory>
TEST(Pc, Builds) { auto pc = std::make_unique<machine::Pc>(); }
