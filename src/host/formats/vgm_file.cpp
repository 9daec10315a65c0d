#include "host/formats/vgm_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string>

#include "host/formats/vgm_format.h"
#include "host/io/errors.h"
#include "host/io/input_file.h"

namespace host {

namespace {

constexpr std::array<std::uint8_t, 2> kGzipMagic = {0x1F, 0x8B};

// Inflated bytes asked of zlib at a time, and compressed ones read for it.
constexpr std::size_t kOutputPiece = 1 << 20;
constexpr std::size_t kInputPiece = 1 << 16;

// The gzip stream that `file` holds, inflated in pieces as they are asked for. `start`
// is what was read of the file before the inflater took it over.
class Inflater {
public:
    Inflater(InputFile& file, std::span<const std::uint8_t> start) : file_(file) {
        // 16 + the largest window: a gzip wrapper, not zlib's own.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
        std::copy(start.begin(), start.end(), input_.begin());
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(start.size());
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates on into `bytes` until it holds `target` bytes or the stream ends.
    void fill_to(std::vector<std::uint8_t>& bytes, std::size_t target) {
        while (bytes.size() < target && !ended_) {
            if (stream_.avail_in == 0) {
                stream_.next_in = input_.data();
                stream_.avail_in = static_cast<uInt>(file_.read(input_));
            }
            const std::size_t had = bytes.size();
            const std::size_t want = std::min(kOutputPiece, target - had);
            reserve_towards(bytes, want, target);
            bytes.resize(had + want);
            stream_.next_out = bytes.data() + had;
            stream_.avail_out = static_cast<uInt>(want);
            const int status = inflate(&stream_, Z_NO_FLUSH);
            bytes.resize(had + want - stream_.avail_out);
            // What follows the first stream, if anything, is not part of the log.
            if (status == Z_STREAM_END) ended_ = true;
            if (status == Z_MEM_ERROR) throw std::bad_alloc();
            if (status == Z_NEED_DICT || status == Z_DATA_ERROR)
                throw UsageError(input_name(file_.path()) + ": the gzipped data is corrupt (" +
                                 (stream_.msg ? stream_.msg : "a bad block") + ") near offset " +
                                 vgm::hex(stream_.total_in));
            // No progress with no input left: the file ended inside the stream.
            if (status == Z_BUF_ERROR && stream_.avail_in == 0)
                throw UsageError(input_name(file_.path()) + ": the gzipped data is cut short");
        }
    }

private:
    InputFile& file_;
    z_stream stream_{};
    std::array<std::uint8_t, kInputPiece> input_{};
    bool ended_ = false;
};

}  // namespace

VgmFile read_vgm_file(const std::filesystem::path& path) {
    InputFile file(path);
    VgmFile vgm;
    file.fill_to(vgm.bytes, kGzipMagic.size());
    vgm.inflated =
        std::equal(kGzipMagic.begin(), kGzipMagic.end(), vgm.bytes.begin(), vgm.bytes.end());
    // Error offsets in an inflated log count in the inflated data.
    const std::string name = input_name(path) + (vgm.inflated ? " (inflated)" : "");
    const auto header_then_rest = [&](auto& source) {
        source.fill_to(vgm.bytes, vgm::kHeaderSize);
        try {
            vgm::data_start(vgm.bytes);
        } catch (const UsageError& e) {
            throw UsageError(name + ": " + e.what());
        }
        // Gzipped data inflates to about its own size at the least, so a file over the
        // limit is refused unread, whichever it is.
        const auto too_large = [&name] {
            return UsageError(name + ": larger than a YM3812 log can be (the limit is 1 GiB, " +
                              "2.6 hours of writes at the chip's fastest)");
        };
        if (file.size() > kMaxVgmBytes) throw too_large();
        source.fill_to(vgm.bytes, kMaxVgmBytes);
        // One byte more, read aside: the log's own bytes never take more than the limit.
        std::vector<std::uint8_t> beyond;
        source.fill_to(beyond, 1);
        if (!beyond.empty()) throw too_large();
    };
    if (vgm.inflated) {
        Inflater inflater(file, vgm.bytes);
        vgm.bytes.clear();
        header_then_rest(inflater);
    } else {
        header_then_rest(file);
    }
    return vgm;
}

}  // namespace host
