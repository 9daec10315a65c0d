// --frames DIR: every displayed frame as DIR/frame-NNNNNN.png, and DIR/frames.tsv listing
// each frame's number, the clock cycle at the start of the retrace that ended it and the
// start address it was shown from. The files are written into a temporary folder and
// appear, complete, only when they are placed (commit_together): a new DIR is that folder
// renamed; a DIR that was there (an empty folder, or a mount point, which no rename may
// replace) stays itself, with its own mode and owner, and the files are moved into it.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/formats/png_writer.h"
#include "host/io/output_file.h"
#include "host/io/worker_pool.h"
#include "machine/vga.h"

namespace host {

class FrameDirectory final : public Output {
public:
    // DIR may exist only as an empty directory: the frames of an earlier run are never
    // mixed with, or silently replaced by, a new one. A symbolic link to one is followed.
    // Each frame is written in `shape`: by default 320 x 200 with the pHYs of the 4:3
    // monitor.
    explicit FrameDirectory(std::filesystem::path directory, PngShape shape = {.vga_aspect = true});
    ~FrameDirectory();
    FrameDirectory(const FrameDirectory&) = delete;
    FrameDirectory& operator=(const FrameDirectory&) = delete;

    // The frame is encoded and written on `encoders`, which must have finished before
    // finish() and be gone before this.
    void add(const machine::Frame& frame, WorkerPool& encoders);
    void finish() override;  // writes the listing
    void place() override;
    void take_back() noexcept override;

    static std::string file_name(std::uint64_t frame_number);

private:
    void release() noexcept;
    void write_file(const std::string& name, std::span<const unsigned char> bytes) const;
    HostError cannot(const std::string& what, int error) const;
    // The folder the temporary one is in: DIR's, or DIR itself when it was there.
    int home() const { return existing_ >= 0 ? existing_ : folder_; }

    std::filesystem::path directory_;
    PngShape shape_;
    int folder_ = -1;                 // the folder DIR is in, held
    std::string name_;                // DIR's name there
    int existing_ = -1;               // DIR itself, held, when it was there
    int parts_ = -1;                  // the temporary folder the files are written into, held
    std::string temporary_;           // its name in home()
    std::vector<std::string> moved_;  // the files placed into an existing DIR
    std::string listing_;
    bool placed_ = false;
};

}  // namespace host
