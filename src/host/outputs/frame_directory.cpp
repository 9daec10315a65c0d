#include "host/outputs/frame_directory.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "host/formats/png_writer.h"
#include "host/io/output_file.h"

namespace host {

namespace {

void write_file(const std::filesystem::path& path, std::span<const unsigned char> bytes) {
    OutputFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace

NewDirectory::NewDirectory(std::filesystem::path directory, const std::string& option)
    : directory_(std::move(directory)) {
    // "frames/" names the directory "frames", and the temporary one goes beside it.
    if (!directory_.has_filename()) directory_ = directory_.parent_path();
    std::error_code error;
    if (std::filesystem::is_symlink(directory_, error))
        directory_ = std::filesystem::weakly_canonical(directory_, error);
    was_there_ = std::filesystem::exists(directory_, error);
    if (was_there_ && !(std::filesystem::is_directory(directory_, error) &&
                        std::filesystem::is_empty(directory_, error)))
        throw UsageError(option + " " + directory_.string() +
                         ": exists and is not an empty directory");

    temporary_ = directory_;
    temporary_ += ".part-" + std::to_string(::getpid());
    std::filesystem::remove_all(temporary_, error);
    if (!std::filesystem::create_directory(temporary_, error))
        throw HostError("cannot create " + temporary_.string() + ": " + error.message());
}

NewDirectory::~NewDirectory() {
    if (placed_) return;
    std::error_code ignored;
    std::filesystem::remove_all(temporary_, ignored);
}

FrameDirectory::FrameDirectory(std::filesystem::path directory, PngShape shape)
    : NewDirectory(std::move(directory), "--frames"), shape_(shape) {
    listing_ = "frame\tretrace_cycle\tstart_address\n";
}

std::string FrameDirectory::file_name(std::uint64_t frame_number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png",
                  static_cast<unsigned long long>(frame_number));
    return name;
}

void FrameDirectory::add(const machine::Frame& frame, WorkerPool& encoders) {
    // The listener's frame is gone when it returns: the worker gets a copy.
    auto copy = std::make_shared<const machine::Frame>(frame);
    encoders.submit([copy, shape = shape_] { return encode_png(*copy, shape); },
                    [path = temporary() / file_name(frame.number)](WorkerPool::Bytes png) {
                        write_file(path, png);
                    });
    list(frame);
}

void FrameDirectory::add(const InspectedFrame& inspected, WorkerPool& encoders) {
    auto copy = std::make_shared<const InspectedFrame>(inspected);
    encoders.submit([copy] { return encode_png(*copy); },
                    [path = temporary() / file_name(inspected.frame.number)](
                        WorkerPool::Bytes png) { write_file(path, png); });
    list(inspected.frame);
}

void FrameDirectory::list(const machine::Frame& frame) {
    listing_ += std::to_string(frame.number) + '\t' + std::to_string(frame.retrace_cycle) + '\t' +
                std::to_string(frame.start_address) + '\n';
}

void FrameDirectory::finish() {
    write_file(temporary() / "frames.tsv",
               std::span(reinterpret_cast<const unsigned char*>(listing_.data()), listing_.size()));
}

void NewDirectory::place() {
    // rename() puts a directory in the place of an empty one.
    std::error_code error;
    std::filesystem::rename(temporary_, directory_, error);
    if (error) throw HostError("cannot write " + directory_.string() + ": " + error.message());
    placed_ = true;
}

void NewDirectory::take_back() noexcept {
    if (!placed_) return;
    std::error_code error, ignored;
    std::filesystem::rename(directory_, temporary_, error);
    if (error) std::filesystem::remove_all(directory_, ignored);
    if (was_there_) std::filesystem::create_directory(directory_, ignored);
    placed_ = false;
}

}  // namespace host
