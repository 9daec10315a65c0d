// The port trace's line format.
#include <gtest/gtest.h>

#include "host/formats/trace_writer.h"

namespace {

using machine::Access;

TEST(TraceWriter, FormatsOneTabSeparatedLinePerAccess) {
    EXPECT_EQ(host::TraceWriter::format({1234567, Access::Kind::port_out, 8, 0x43, 0x36}),
              "1234567\tout\t43\t8\t36");
    EXPECT_EQ(host::TraceWriter::format({14, Access::Kind::port_in, 8, 0x3DA, 0x09}),
              "14\tin\t3da\t8\t9");
    EXPECT_EQ(host::TraceWriter::format({99, Access::Kind::port_out, 16, 0x3C4, 0x0702}),
              "99\tout\t3c4\t16\t702");
}

}  // namespace
