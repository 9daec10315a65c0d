#include "host/formats/wav_writer.h"

#include <sndfile.h>

#include <cstdint>
#include <cstdio>

namespace host {

namespace {

// libsndfile reaches the OutputFile's stream through these, so the temporary-name and
// commit rules of OutputFile hold for WAV files too.
OutputFile& file_of(void* user) { return *static_cast<OutputFile*>(user); }

sf_count_t file_length(void* user) {
    OutputFile& file = file_of(user);
    const off_t here = ::ftello(file.stream());
    const std::int64_t end = file.try_seek(0, SEEK_END);
    if (end >= 0) file.try_seek(here, SEEK_SET);
    return end;
}

sf_count_t seek(sf_count_t offset, int whence, void* user) {
    return file_of(user).try_seek(offset, whence);
}

sf_count_t read(void*, sf_count_t, void*) { return 0; }  // written, never read back

sf_count_t write(const void* data, sf_count_t count, void* user) {
    // The reason of a failure stays with the file, for the message: libsndfile has none.
    return file_of(user).try_write(data, static_cast<std::size_t>(count)) ? count : 0;
}

sf_count_t tell(void* user) { return ::ftello(file_of(user).stream()); }

SF_VIRTUAL_IO virtual_io{file_length, seek, read, write, tell};

}  // namespace

WavWriter::WavWriter(OutputFile& file, int sample_rate, std::optional<std::uint64_t> most_samples,
                     int channels)
    : file_(file), limit_(kPlainSamples) {
    const bool large =
        most_samples && *most_samples * static_cast<unsigned>(channels) > kPlainSamples;
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    info.format = (large ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    sound_ = sf_open_virtual(&virtual_io, SFM_WRITE, &info, &file_);
    if (!sound_) throw file_.failure(sf_strerror(nullptr));
    if (large) {
        sf_command(sound_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        limit_ = UINT64_MAX;
    }
}

WavWriter::~WavWriter() {
    if (sound_) sf_close(sound_);
}

void WavWriter::fail() { throw file_.failure(sf_strerror(sound_)); }

void WavWriter::tag(const std::string& title, const std::string& software) {
    if (sf_set_string(sound_, SF_STR_TITLE, title.c_str()) != 0 ||
        sf_set_string(sound_, SF_STR_SOFTWARE, software.c_str()) != 0)
        fail();
}

void WavWriter::write(std::span<const std::int16_t> samples) {
    if (samples.size() > limit_ - written_)
        throw HostError("cannot write " + file_.name() +
                        ": longer than a WAV file's 32-bit lengths can say");
    written_ += samples.size();
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_write_short(sound_, samples.data(), count) != count) fail();
}

void WavWriter::finish() {
    const int error = sf_close(sound_);
    sound_ = nullptr;
    if (error != 0) throw file_.failure(sf_error_number(error));
    if (std::ferror(file_.stream())) throw file_.failure();
}

}  // namespace host
