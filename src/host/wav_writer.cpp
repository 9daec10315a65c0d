#include "host/wav_writer.h"

#include <sndfile.h>

#include <cstdio>

namespace host {

namespace {

// libsndfile reaches the OutputFile's stream through these, so the temporary-name and
// commit rules of OutputFile hold for WAV files too.
std::FILE* stream_of(void* user) { return static_cast<OutputFile*>(user)->stream(); }

sf_count_t file_length(void* user) {
    std::FILE* stream = stream_of(user);
    const off_t here = ::ftello(stream);
    if (::fseeko(stream, 0, SEEK_END) != 0) return -1;
    const off_t end = ::ftello(stream);
    ::fseeko(stream, here, SEEK_SET);
    return end;
}

sf_count_t seek(sf_count_t offset, int whence, void* user) {
    std::FILE* stream = stream_of(user);
    if (::fseeko(stream, static_cast<off_t>(offset), whence) != 0) return -1;
    return ::ftello(stream);
}

sf_count_t read(void*, sf_count_t, void*) { return 0; }  // written, never read back

sf_count_t write(const void* data, sf_count_t count, void* user) {
    return static_cast<sf_count_t>(
        std::fwrite(data, 1, static_cast<std::size_t>(count), stream_of(user)));
}

sf_count_t tell(void* user) { return ::ftello(stream_of(user)); }

SF_VIRTUAL_IO virtual_io{file_length, seek, read, write, tell};

}  // namespace

WavWriter::WavWriter(OutputFile& file, int sample_rate) : file_(file) {
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    sound_ = sf_open_virtual(&virtual_io, SFM_WRITE, &info, &file_);
    if (!sound_)
        throw HostError("cannot write " + file_.path().string() + ": " + sf_strerror(nullptr));
}

WavWriter::~WavWriter() {
    if (sound_) sf_close(sound_);
}

void WavWriter::tag(const std::string& title, const std::string& software) {
    if (sf_set_string(sound_, SF_STR_TITLE, title.c_str()) != 0 ||
        sf_set_string(sound_, SF_STR_SOFTWARE, software.c_str()) != 0)
        throw HostError("cannot write " + file_.path().string() + ": " + sf_strerror(sound_));
}

void WavWriter::write(std::span<const std::int16_t> samples) {
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_write_short(sound_, samples.data(), count) != count)
        throw HostError("cannot write " + file_.path().string() + ": " + sf_strerror(sound_));
}

void WavWriter::finish() {
    const int error = sf_close(sound_);
    sound_ = nullptr;
    if (error != 0 || std::ferror(file_.stream()))
        throw HostError("cannot write " + file_.path().string() + ": " + sf_error_number(error));
}

}  // namespace host
