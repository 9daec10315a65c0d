// The port trace's line format, and its form in runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/formats/trace_writer.h"
#include "host/tools/recorder.h"
#include "scratch_dir.h"

namespace {

using machine::Access;

// Pins the trace's text: port and value print in lowercase hex without prefix or leading zeros
// (0x0702 gives 702), and the port comes before the decimal width.
TEST(TraceWriter, FormatsOneTabSeparatedLinePerAccess) {
    EXPECT_EQ(host::TraceWriter::format({1234567, Access::Kind::port_out, 8, 0x43, 0x36}),
              "1234567\tout\t43\t8\t36");
    EXPECT_EQ(host::TraceWriter::format({14, Access::Kind::port_in, 8, 0x3DA, 0x09}),
              "14\tin\t3da\t8\t9");
    EXPECT_EQ(host::TraceWriter::format({99, Access::Kind::port_out, 16, 0x3C4, 0x0702}),
              "99\tout\t3c4\t16\t702");
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TraceRuns : public ScratchDirTest {};

TEST_F(TraceRuns, ReadsOfOnePortAndWritesOfOneValueInARowAreOneLine) {
    {
        host::OutputFile file(dir / "t.tsv");
        host::TraceWriter trace(file, host::TraceWriter::Form::runs);
        trace.on_access({14, Access::Kind::port_in, 8, 0x3DA, 0x01});
        trace.on_access({28, Access::Kind::port_in, 8, 0x3DA, 0x01});
        // A wait the PC made at once joins the reads before it.
        trace.on_repeated_reads({42, Access::Kind::port_in, 8, 0x3DA, 0x09}, 5, 14);
        trace.on_access({140, Access::Kind::port_out, 8, 0x388, 0xB8});
        trace.on_access({154, Access::Kind::port_out, 8, 0x388, 0xB8});
        trace.on_access({168, Access::Kind::port_out, 8, 0x388, 0xB7});
        trace.on_access({182, Access::Kind::video_write, 8, 0x0008, 0xFF});  // not a port
        trace.on_access({196, Access::Kind::port_in, 8, 0x40, 0xEE});
        trace.on_access({210, Access::Kind::port_in, 8, 0x40, 0x42});
        trace.on_access({224, Access::Kind::port_in, 16, 0x40, 0x4242});
        trace.finish();
        file.commit();
    }
    EXPECT_EQ(lines_of(dir / "t.tsv"), (std::vector<std::string>{
                                           "14\tin\t3da\t8\t1\t7\t98\t9",
                                           "140\tout\t388\t8\tb8\t2\t154\tb8",
                                           "168\tout\t388\t8\tb7\t1\t168\tb7",
                                           "196\tin\t40\t8\tee\t2\t210\t42",
                                           "224\tin\t40\t16\t4242\t1\t224\t4242",
                                       }));
}

TEST_F(TraceRuns, ARecordingsRunsAreItsLinesGathered) {
    ASSERT_EQ(host::record(host::record_options({"--seconds", "1", "--trace", dir / "lines.tsv"})),
              0);
    ASSERT_EQ(host::record(host::record_options(
                  {"--seconds", "1", "--trace-runs", "--trace", dir / "runs.tsv"})),
              0);
    const std::vector<std::string> lines = lines_of(dir / "lines.tsv");
    const std::vector<std::string> runs = lines_of(dir / "runs.tsv");
    ASSERT_LT(runs.size() * 20, lines.size()) << "the runs gather next to nothing";
    std::size_t at = 0;
    for (const std::string& run : runs) {
        std::istringstream fields(run);
        std::string cycle, way, port, width, value, last_cycle, last_value;
        std::size_t count = 0;
        fields >> cycle >> way >> port >> width >> value >> count >> last_cycle >> last_value;
        ASSERT_GE(count, 1u) << run;
        ASSERT_LE(at + count, lines.size());
        EXPECT_EQ(lines[at], cycle + "\t" + way + "\t" + port + "\t" + width + "\t" + value) << run;
        EXPECT_EQ(lines[at + count - 1],
                  last_cycle + "\t" + way + "\t" + port + "\t" + width + "\t" + last_value)
            << run;
        // Every line between is an access of the same kind to the same port.
        const std::string same = "\t" + way + "\t" + port + "\t" + width + "\t";
        for (std::size_t i = at; i < at + count; ++i)
            ASSERT_NE(lines[i].find(same), std::string::npos) << lines[i] << " in " << run;
        at += count;
    }
    EXPECT_EQ(at, lines.size());
}

}  // namespace
