// The names an output goes by before it is in place, beside it in its folder: NAME.part-PID
// while it is written, NAME.old-PID for the file it replaces while it is put in place. A
// run that was killed (SIGKILL, a power cut) leaves them; the next run that writes the same
// output removes those of runs that are gone, and names those it leaves.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class Temporary { part, old };

// The name, within a folder whose names may be `name_max` bytes long: whenever NAME fits,
// so does this. A name too long for the suffix is cut (at a character's start, for file
// systems that insist on UTF-8), and a digest of the whole name keeps two such names apart.
std::string temporary_name(std::string_view name, Temporary kind, pid_t pid, std::size_t name_max);

// The longest name the folder takes.
std::size_t name_max(int directory);

// The temporaries of NAME in `directory` that no living run holds: a part is removed, a
// file or, for `directories`, a folder of files; an old file is put back where NAME is
// missing (the run was killed between its two renames) and removed where it is not. One
// whose process is alive (or that another holds locked) is left, and a warning on standard
// error names it, as `shown` (the folder as messages name it) / its name.
void remove_stale_temporaries(int directory, std::string_view name, bool directories,
                              const std::string& shown);

// The names in a folder, held open; none if it cannot be listed.
std::vector<std::string> names_in(int folder);

// Removes `name` in `directory`, a folder of files held open as `folder`; false if it is
// still there (it held a folder of its own, say).
bool remove_folder_of_files(int directory, const std::string& name, int folder);

// A temporary's owner holds this lock on it while the run lasts; false where the file
// system has no locks, and the process id alone then tells a living run.
bool hold_temporary(int fd);

}  // namespace host
