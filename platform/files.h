// SPDX-License-Identifier: MIT
// File-system services the engine calls, mapped onto POSIX.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace tarvex::platform {

bool FileExists(const std::string& path);  // a regular file (or anything not a directory)
bool DirectoryExists(const std::string& path);
// Creates the directory with every missing parent; true when it exists after.
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);

// Packed MS-DOS date-time of the file's last modification in local time,
// or -1 (all bits set) when the file cannot be queried.
int32_t FileAge(const std::string& path);
int32_t FileAgeOfHandle(int fd);
bool SetFileDosDateTime(const std::string& path, uint32_t dos);
bool SetHandleDosDateTime(int fd, uint32_t dos);
uint32_t UnixTimeToDos(int64_t seconds);
int64_t DosToUnixTime(uint32_t dos);

// MS-DOS attribute byte derived from the mode: 0x10 directory, 0x01 when the
// owner cannot write, 0x02 for a dot name, 0x20 archive (every regular file).
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;
int32_t FileGetAttr(const std::string& path);  // -1 when missing
// The same from what lstat(2) told of path.
int32_t AttributesOf(const std::string& path, const struct stat& st);
// Only the read-only bit has a Linux meaning: set, it clears every write bit;
// cleared, it gives the owner write access back.
bool FileSetReadOnly(const std::string& path, bool readOnly);

// The directory for temporary files: TMPDIR, else /tmp; no trailing slash.
std::string TempDirectory();
// Creates a new empty file PREFIXnnnnnn in dir (TempDirectory() when dir is
// empty or not a directory) and returns its path; empty text on failure.
std::string MakeTempFile(const std::string& dir, const std::string& prefix);
bool FlushFile(int fd);
int64_t DiskFree(const std::string& path);  // -1 when unknown
std::string CurrentDirectory();

}  // namespace tarvex::platform
