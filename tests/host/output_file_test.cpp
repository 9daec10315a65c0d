// Where an output's bytes land, for every kind of target; that a run which fails leaves
// what was there before; and that a failed write says why.
#include "host/io/output_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file_size_limit.h"
#include "full_device.h"
#include "host/formats/wav_writer.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// On a FIFO the open waits for a writer and the read goes on until the write end closes, which the
// FIFO test relies on.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    // A text that no expected message equals, so an action that wrongly succeeds fails the
    // comparison.
    return "(no error)";
}

class OutputFiles : public ScratchDirTest {
protected:
    // Every name under the scratch directory, links and temporary files among them.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        // The iterator does not enter linked directories by default, so the link "d" to "." cannot
        // make it loop. The relative path is worked out from the text alone, so a link is listed
        // under its own name and not its target's.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            all.push_back(entry.path().lexically_relative(dir).string());
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST_F(OutputFiles, ARegularFileOrANewNameIsReplacedAndALinkIsFollowedToIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links;  // name, what it points at
        bool old_file;                                           // "a" exists beforehand
        const char* written;                                     // the path given
    };
    const Case cases[] = {
        {"a new name", {}, false, "a"},
        {"an existing file", {}, true, "a"},
        {"a link to a file", {{"link", "a"}}, true, "link"},
        {"a link to a new name", {{"link", "sub/../a"}}, false, "link"},
        {"a link to a link", {{"first", "second"}, {"second", "a"}}, true, "first"},
        {"a path through a linked directory", {{"d", "."}}, true, "d/a"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        // The directory "sub" has to exist for the link target "sub/../a" to resolve, as the
        // system walks through each part of the path.
        fs::create_directories(dir / "sub");
        if (c.old_file) write_text(dir / "a", "old");
        // "a" is listed even in the cases that start without it, since the commit creates it.
        std::vector<std::string> before = {"a", "sub"};
        for (const auto& [name, target] : c.links) {
            fs::create_symlink(target, dir / name);
            before.push_back(name);
        }
        std::sort(before.begin(), before.end());

        host::OutputFile file(dir / c.written);
        file.write(std::string_view("new"));
        file.commit();
        EXPECT_EQ(read_all(dir / "a"), "new") << c.what;
        EXPECT_EQ(names(), before) << c.what;  // every link still a link, nothing left over
        for (const auto& [name, target] : c.links)
            EXPECT_TRUE(fs::is_symlink(dir / name)) << c.what;
    }
}

TEST_F(OutputFiles, AnExistingDirectoryIsRefusedBeforeAnythingIsWritten) {
    fs::create_directory(dir / "out");
    // The trailing slash is a second spelling of the same directory, and the message must repeat
    // the path as it was given.
    for (const fs::path& given : {dir / "out", dir / "out/"}) {
        EXPECT_EQ(message_of([&] { host::OutputFile file(given); }),
                  "cannot write " + given.string() + ": Is a directory");
        EXPECT_EQ(names(), std::vector<std::string>{"out"}) << given;
    }
}

TEST_F(OutputFiles, ACharacterDeviceIsWrittenAndNeverReplaced) {
    const fs::path null = dir / "null";
    // Device 1, 3 is the null device on Linux. Making a node takes privileges that an ordinary
    // user lacks, hence the skip.
    if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod: " << std::strerror(errno);
    host::OutputFile file(null);
    file.write(std::string_view("into nothing"));
    file.commit();
    EXPECT_TRUE(fs::is_character_file(null));
    EXPECT_EQ(names(), std::vector<std::string>{"null"});
}

TEST_F(OutputFiles, AFifoGetsTheWholeFileAtCommitAndNothingFromAFailedRun) {
    for (const bool committed : {true, false}) {
        const fs::path fifo = dir / "fifo";
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::string received;
        // Opening a FIFO for reading blocks until someone opens it for writing, so the reader
        // needs a thread of its own.
        std::thread reader([&] { received = read_all(fifo); });
        {
            // The inner scope destroys the file before the join. The reader returns only when the
            // write end is closed, so a join with the file still alive could wait for ever.
            host::OutputFile file(fifo);
            file.write(std::string_view("header "));
            std::fseek(file.stream(), 0, SEEK_SET);  // a writer may go back, even here
            file.write(std::string_view("HEADER "));
            // Both headers are seven bytes long, so the second covers the first exactly and the
            // data starts at offset 7.
            std::fseek(file.stream(), 0, SEEK_END);
            file.write(std::string_view("and data"));
            if (committed) file.commit();
        }
        reader.join();
        EXPECT_EQ(received, committed ? "HEADER and data" : "") << committed;
        EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
        EXPECT_EQ(names(), std::vector<std::string>{"fifo"});
    }
}

TEST_F(OutputFiles, AFailureWhilePlacingTakesBackTheOnesPlacedAndKeepsWhatWasThere) {
    const fs::path device = full_device(dir);
    // Taken after the device is made: a copy named "full" is then in the list, while /dev/full
    // lies outside the directory.
    const std::vector<std::string> before = names();
    write_text(dir / "old", "before");
    host::OutputFile replacing(dir / "old");
    host::OutputFile fresh(dir / "new");
    host::OutputFile full(device);  // placed last, as it cannot be taken back
    for (host::OutputFile* file : {&replacing, &fresh, &full}) file->write(std::string_view("x"));
    // The device is passed first on purpose. Only if the other two are placed before it is there
    // anything to take back when it fails.
    EXPECT_EQ(message_of([&] {
                  host::commit_together({&full, &replacing, &fresh});
              }),
              "cannot write " + device.string() + ": No space left on device");
    std::vector<std::string> after = before;
    // "old" is the one name added to the list, so a "new" that stayed behind would fail the
    // comparison.
    after.push_back("old");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(names(), after);
    EXPECT_EQ(read_all(dir / "old"), "before");
}

TEST_F(OutputFiles, AFailedWriteSaysWhy) {
    const std::string too_large = std::strerror(EFBIG);
    // One second at 49,716 samples a second. At two bytes a sample that is 99,432 bytes, already
    // past the limit of 60,000 used below.
    const std::vector<short> second(49'716, 1000);
    struct Case {
        const char* what;
        std::function<void(host::OutputFile&)> write;
    };
    const Case cases[] = {
        {"bytes", [](host::OutputFile& file) { file.write(std::string(1 << 20, 'x')); }},
        {"a WAV file's samples",
         [&](host::OutputFile& file) {
             host::WavWriter wav(file, 49'716);
             for (int i = 0; i < 20; ++i) wav.write(second);
             wav.finish();
         }},
        {"a WAV file's header",  // the samples fit, and the tags put it over
         [&](host::OutputFile& file) {
             host::WavWriter wav(file, 49'716);
             // 40,000 bytes of tag and 10,000 samples of two bytes come to 60,000, exactly the
             // limit, so the headers around them take the file past it.
             wav.tag(std::string(40'000, 't'), "test");
             wav.write(std::span(second).first(10'000));
             wav.finish();
         }},
    };
    for (const Case& c : cases) {
        const FileSizeLimit limit(60'000);
        // The file lives and dies inside the action, so its destructor has run before the names
        // are checked. The error may come from the write or from the commit; the message must be
        // the same.
        const std::string error = message_of([&] {
            host::OutputFile file(dir / "out");
            c.write(file);
            file.commit();
        });
        EXPECT_EQ(error, "cannot write " + (dir / "out").string() + ": " + too_large) << c.what;
        // Neither a part of the output nor a temporary file may remain.
        EXPECT_TRUE(names().empty()) << c.what;
    }
}

// As root, a file of another user's (nobody's) stays theirs; as any user, a file keeps its
// mode, and while it is written its temporary is no easier to read than the file was. (A
// file without write permission is root's alone to replace: permissions_test.sh has the
// user's refusal.)
TEST_F(OutputFiles, AReplacedFileKeepsItsModeAndItsOwner) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    std::vector<mode_t> modes = {0600, 0640, 0604, 02755};
    if (root) modes.push_back(0444);
    for (const mode_t mode : modes) {
        const fs::path a = dir / "a";
        write_text(a, "old");
        if (root) {
            ASSERT_EQ(::chown(a.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chmod(a.c_str(), mode), 0);

        host::OutputFile file(a);
        struct stat during {};
        ASSERT_EQ(::fstat(file.descriptor(), &during), 0);
        EXPECT_EQ(during.st_mode & 077 & ~mode, 0u) << std::oct << mode;
        file.write(std::string_view("new"));
        file.commit();

        struct stat after {};
        ASSERT_EQ(::stat(a.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(after.st_uid, root ? kNobody : ::geteuid()) << std::oct << mode;
        EXPECT_EQ(read_all(a), "new");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"a"});
}

// 255 bytes is the longest name most file systems take: the temporary's must fit too, two
// long names that begin alike must stay apart, and a cut must not split a character.
TEST_F(OutputFiles, TheLongestNameTheFolderTakesIsWrittenAsAnyOther) {
    const std::string one = std::string(249, 'n') + "-1.wav";
    const std::string two = std::string(249, 'n') + "-2.wav";
    std::string accented;
    while (accented.size() < 254) accented += "\xC3\xA9";  // é
    accented += "x";
    std::vector<std::unique_ptr<host::OutputFile>> files;
    for (const std::string& name : {one, two, accented}) {
        ASSERT_EQ(name.size(), 255u);
        files.push_back(std::make_unique<host::OutputFile>(dir / name));
        files.back()->write(name);
    }
    for (const std::string& name : names())
        if (name.starts_with("\xC3")) {
            EXPECT_EQ(name.find('~') % 2, 0u) << "a character was cut";
        }
    for (auto& file : files) file->commit();
    EXPECT_EQ(names(), (std::vector<std::string>{one, two, accented}));
    EXPECT_EQ(read_all(dir / two), two);
}

TEST_F(OutputFiles, AFolderRenamedDuringTheRunTakesTheOutputsWithIt) {
    fs::create_directory(dir / "before");
    write_text(dir / "before" / "old.wav", "old");
    host::OutputFile fresh(dir / "before" / "new.wav");
    host::OutputFile replacing(dir / "before" / "old.wav");
    fresh.write(std::string_view("fresh"));
    replacing.write(std::string_view("replacing"));
    fs::rename(dir / "before", dir / "after");
    host::commit_together({&fresh, &replacing});
    EXPECT_EQ(names(), (std::vector<std::string>{"after", "after/new.wav", "after/old.wav"}));
    EXPECT_EQ(read_all(dir / "after" / "old.wav"), "replacing");
}

// A process id that no process has now: a child's, once it is reaped.
pid_t gone_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// What a run killed before it ended leaves beside an output (SIGKILL, a power cut).
TEST_F(OutputFiles, TheTemporariesOfRunsThatAreGoneAreClearedAwayAndTheOthersNamed) {
    const std::string gone = std::to_string(gone_process());
    const std::string gone_too = std::to_string(gone_process());
    const std::string running = std::to_string(::getppid());
    const std::vector<std::string> entries = {
        "a.wav.part-" + gone,           // removed
        "a.wav.part-" + running,        // left: its run may be going on
        "a.wav.part-" + gone_too,       // left: held by a run elsewhere (below)
        "b.wav.part-" + gone,           // another output's
        "a.wav.part-" + gone + ".txt",  // the user's
        "a.wav.partial",                // the user's
        "c.wav.old-" + gone,            // put back: c.wav is missing
        "d.wav.old-" + gone,
        "d.wav",  // removed: d.wav is in place
    };
    for (const std::string& entry : entries) write_text(dir / entry, entry);
    const int held = ::open((dir / ("a.wav.part-" + gone_too)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    testing::internal::CaptureStderr();
    {
        host::OutputFile a(dir / "a.wav");
        host::OutputFile c(dir / "c.wav");
        host::OutputFile d(dir / "d.wav");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    ::close(held);

    std::vector<std::string> left = {"a.wav.part-" + running,
                                     "a.wav.part-" + gone_too,
                                     "b.wav.part-" + gone,
                                     "a.wav.part-" + gone + ".txt",
                                     "a.wav.partial",
                                     "c.wav",
                                     "d.wav"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(), left);
    EXPECT_EQ(read_all(dir / "c.wav"), "c.wav.old-" + gone);
    EXPECT_THAT(said, testing::HasSubstr("warning: left " +
                                         (dir / ("a.wav.part-" + running)).string() + ": process " +
                                         running + ", which may be writing it, is running\n"));
    EXPECT_THAT(said,
                testing::HasSubstr("warning: left " + (dir / ("a.wav.part-" + gone_too)).string() +
                                   ": another run is writing it\n"));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

// The sound a WAV writer was given, read back, and its first chunks' names: "RIFF" for a
// file of 32-bit lengths, and after "WAVE" "fmt " for the plain form or "JUNK" for the
// 64-bit one closed short, the room kept for its sizes.
struct ReadBack {
    std::string form;
    std::string first_chunk;
    std::vector<short> samples;
};

ReadBack read_wav(const fs::path& path) {
    const std::string bytes = read_all(path);
    ReadBack back;
    back.form = bytes.substr(0, 4);
    // The first chunk's name is at byte 12, after "RIFF", a four-byte length and "WAVE".
    back.first_chunk = bytes.substr(12, 4);
    // Zeroed because libsndfile expects the format field to be 0 when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    // The samples stay empty if the library refuses the file, and the caller's comparison then
    // fails.
    if (!sound) return back;
    back.samples.resize(static_cast<std::size_t>(info.frames));
    sf_read_short(sound, back.samples.data(), info.frames);
    sf_close(sound);
    return back;
}

TEST_F(OutputFiles, AWavFileThatMayPassFourGibibytesIsWrittenInTheFormThatHoldsIt) {
    struct Case {
        std::optional<std::uint64_t> most_samples;
        const char* first_chunk;
    };
    // The second and third cases sit on either side of the boundary. The last is 4,295,462,401
    // samples, just over what 32 bits hold: cut to 32 bits it would be 495,105, so it also shows
    // that the count keeps its full width.
    const Case cases[] = {
        {std::nullopt, "fmt "},
        {host::WavWriter::kPlainSamples, "fmt "},
        {host::WavWriter::kPlainSamples + 1, "JUNK"},
        {std::uint64_t{86'400} * 49'716 + 1, "JUNK"},  // a day at the chip's rate
    };
    // Both ends of the 16-bit range are included, so scaling or clipping on the way would show.
    const std::vector<short> samples = {1, -2, 3, -32768, 32767};
    for (const Case& c : cases) {
        host::OutputFile file(dir / "a.wav");
        // The bound is a promise about the most that may come, not a count. Five samples are
        // written in every case, so the form can depend only on the bound.
        host::WavWriter wav(file, 44'100, c.most_samples);
        wav.write(samples);
        // The writer works through the file, so it has to finish before the commit puts the file
        // in place.
        wav.finish();
        file.commit();
        // Either way, short enough it is a WAV file of 32-bit lengths, as every reader takes.
        const ReadBack back = read_wav(dir / "a.wav");
        EXPECT_EQ(back.form, "RIFF");
        EXPECT_EQ(back.first_chunk, c.first_chunk);
        EXPECT_EQ(back.samples, samples);
    }
}

}  // namespace
