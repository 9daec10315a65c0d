// A VGM file read for rendering: as it stands, or inflated when it is gzipped (as .vgz
// files are; told by the gzip magic, not by the name).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace host {

// The largest log taken, inflated. The chip takes a write at most every 96 of its clocks
// (the data sheet's waits of 12 after the address and 84 after the data), some 37,000 a
// second, logged as three bytes each: 1 GiB holds 2.6 hours of the chip written as fast
// as it can be, and days of any real song. A larger file is not a YM3812 log.
inline constexpr std::size_t kMaxVgmBytes = std::size_t{1} << 30;

struct VgmFile {
    std::vector<std::uint8_t> bytes;  // the log, inflated if it was gzipped
    bool inflated = false;
};

// Reads `file` in bounded pieces and checks its header before reading on, so that a file
// that is not VGM costs no more than its first bytes. Throws UsageError naming the file
// for one that will not open, is a directory, is not VGM, or is (or inflates to) more than
// kMaxVgmBytes; and for gzipped data that is corrupt or cut short.
VgmFile read_vgm_file(const std::filesystem::path& file);

}  // namespace host
