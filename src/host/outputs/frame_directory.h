// --frames DIR: every displayed frame as DIR/frame-NNNNNN.png, and DIR/frames.tsv listing
// each frame's number, the clock cycle at the start of the retrace that ended it and the
// start address it was shown from. The files are written into a temporary folder and
// appear, complete, only when they are placed (commit_together): a new DIR is that folder
// renamed; a DIR that was there (an empty folder, or a mount point, which no rename may
// replace) stays itself, with its own mode and owner, and the files are moved into it.
// --channels DIR is written the same way (voice_wavs.h).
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

// A folder of files that appear together, as described above, for --frames and for
// --channels.
class NewFolder : public Output {
public:
    // DIR may exist only as an empty directory: the files of an earlier run are never
    // mixed with, or silently replaced by, a new one. A symbolic link to one is followed.
    // `option` names DIR in the error for one that is not empty.
    NewFolder(std::filesystem::path directory, const std::string& option);
    virtual ~NewFolder();
    NewFolder(const NewFolder&) = delete;
    NewFolder& operator=(const NewFolder&) = delete;

    void finish() override {}
    void place() override;
    void take_back() noexcept override;

    // A whole file, written into the folder.
    void write_file(const std::string& name, std::span<const unsigned char> bytes) const;
    // Where a file of the folder is written until it is placed, for a writer that wants a
    // path (an OutputFile, committed before the folder is).
    std::filesystem::path path_of(const std::string& name) const;

private:
    void release() noexcept;
    HostError cannot(const std::string& what, int error) const;
    // The folder the temporary one is in: DIR's, or DIR itself when it was there.
    int home() const { return existing_ >= 0 ? existing_ : folder_; }

    std::filesystem::path directory_;
    int folder_ = -1;                 // the folder DIR is in, held
    std::string name_;                // DIR's name there
    int existing_ = -1;               // DIR itself, held, when it was there
    int parts_ = -1;                  // the temporary folder the files are written into, held
    std::string temporary_;           // its name in home()
    std::vector<std::string> moved_;  // the files placed into an existing DIR
    bool placed_ = false;
};

class FrameDirectory final : public NewFolder {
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
