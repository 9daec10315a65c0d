// A device on which every write fails as on a full disk. As root, a copy of /dev/full
// made in `dir`, so that a fault which replaced its target would replace only the copy;
// otherwise /dev/full itself, which then cannot be replaced.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

inline std::filesystem::path full_device(const std::filesystem::path& dir) {
    std::filesystem::path copy = dir / "full";
    if (::mknod(copy.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0) return copy;
    return "/dev/full";
}
