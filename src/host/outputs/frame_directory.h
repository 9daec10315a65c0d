// --frames DIR: every displayed frame as DIR/frame-NNNNNN.png, and DIR/frames.tsv listing
// each frame's number, the clock cycle at the start of the retrace that ended it and the
// start address it was shown from. The directory is filled under a temporary name and
// appears, complete, only when it is placed (commit_together); so is --channels's.
#pragma once

#include <filesystem>
#include <string>

#include "host/formats/png_writer.h"
#include "host/io/output_file.h"
#include "host/io/worker_pool.h"
#include "machine/vga.h"

namespace host {

// A directory that appears only when placed, filled until then under a temporary name
// beside it. It may exist only as an empty directory: the files of an earlier run are
// never mixed with, or silently replaced by, a new one. A symbolic link to one is followed.
class NewDirectory : public Output {
public:
    // `option` names it in the error for a directory that is there and not empty.
    NewDirectory(std::filesystem::path directory, const std::string& option);
    virtual ~NewDirectory();
    NewDirectory(const NewDirectory&) = delete;
    NewDirectory& operator=(const NewDirectory&) = delete;

    void finish() override {}
    void place() override;
    void take_back() noexcept override;

    // Where its files are written until it is placed.
    const std::filesystem::path& temporary() const { return temporary_; }

private:
    std::filesystem::path directory_;
    std::filesystem::path temporary_;
    bool was_there_ = false;  // as an empty directory
    bool placed_ = false;
};

class FrameDirectory final : public NewDirectory {
public:
    // Each frame is written in `shape`: by default 320 x 200 with the pHYs of the 4:3
    // monitor.
    explicit FrameDirectory(std::filesystem::path directory, PngShape shape = {.vga_aspect = true});

    // The frame is encoded and written on `encoders`, which must have finished before
    // finish() and be gone before this.
    void add(const machine::Frame& frame, WorkerPool& encoders);
    // The same, with the inspector's panel beside the picture.
    void add(const InspectedFrame& inspected, WorkerPool& encoders);
    void finish() override;  // writes the listing

    static std::string file_name(std::uint64_t frame_number);

private:
    void list(const machine::Frame& frame);
    PngShape shape_;
    std::string listing_;
};

}  // namespace host
