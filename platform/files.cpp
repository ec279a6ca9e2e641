// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace tarvex::platform {

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a directory counts as a directory and a dangling link as
  // missing.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Top-down, one prefix at a time: no recursion and no copy per level, so a
// path of any depth takes memory linear in its length.
bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Starting at index 1 skips the root slash of an absolute path; each prefix is cut off in place
  // by a NUL, made, then the slash is restored, so "/a/b/c" makes /a and /a/b here and /a/b/c
  // after the loop.
  for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1)) {
    p[slash] = '\0';
    bool made = ::mkdir(p.c_str(), 0777) == 0 || errno == EEXIST;
    p[slash] = '/';
    if (!made) return false;
  }
  // For the last component, EEXIST counts as success only when the name is a directory.
  return ::mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(p));
}

bool DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

uint32_t UnixTimeToDos(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return 0;
  int year = tm.tm_year + 1900;
  // Years before 1980 cannot be packed and become the earliest DOS date; a year past 2107 is
  // clamped while month, day and time are kept.
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  if (year > 2107) year = 2107;
  // Example: 2024-03-15 10:30:45 packs to date (44<<9)|(3<<5)|15 = 22639 and time
  // (10<<11)|(30<<5)|22 = 21462; the odd second is lost to the 2-second step.
  uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                  (static_cast<uint32_t>(tm.tm_mon + 1) << 5) | static_cast<uint32_t>(tm.tm_mday);
  // A leap second is held at 59.
  int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) |
                  (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(sec / 2);
  return (date << 16) | time;
}

int64_t DosToUnixTime(uint32_t dos) {
  struct tm tm = {};
  // The reverse of UnixTimeToDos: tm_year counts from 1900 and DOS years from 1980, hence +80; the
  // month becomes zero-based and the halved seconds are doubled.
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>((dos & 0x1F) * 2);
  // -1 lets mktime decide whether daylight saving time applies at that local time.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(::mktime(&tm));
}

int32_t FileAge(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int32_t>(UnixTimeToDos(st.st_mtim.tv_sec));
}

int32_t FileAgeOfHandle(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int32_t>(UnixTimeToDos(st.st_mtim.tv_sec));
}

static void DosTimes(uint32_t dos, struct timespec times[2]) {
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(DosToUnixTime(dos));
  times[0].tv_nsec = times[1].tv_nsec = 0;
}

bool SetFileDosDateTime(const std::string& path, uint32_t dos) {
  struct timespec times[2];
  DosTimes(dos, times);
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool SetHandleDosDateTime(int fd, uint32_t dos) {
  struct timespec times[2];
  DosTimes(dos, times);
  return ::futimens(fd, times) == 0;
}

int32_t FileGetAttr(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return AttributesOf(path, st);
}

int32_t AttributesOf(const std::string& path, const struct stat& st) {
  int32_t attr = 0;
  if (S_ISDIR(st.st_mode))
    attr |= static_cast<int32_t>(faDirectory);
  else
    attr |= static_cast<int32_t>(faArchive);
  // Only the owner's write bit decides read-only.
  if (!(st.st_mode & S_IWUSR)) attr |= static_cast<int32_t>(faReadOnly);
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A dot name such as ".profile" is hidden; ".", ".." and the empty name after a trailing slash
  // are not.
  if (name.size() > 1 && name[0] == '.' && name != "..") attr |= static_cast<int32_t>(faHidden);
  return attr;
}

bool FileSetReadOnly(const std::string& path, bool readOnly) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // Keeps permission, setuid, setgid and sticky bits and drops the file-type bits.
  mode_t mode = st.st_mode & 07777;
  mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  return ::chmod(path.c_str(), mode) == 0;
}

std::string TempDirectory() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string MakeTempFile(const std::string& dir, const std::string& prefix) {
  std::string base = DirectoryExists(dir) ? dir : TempDirectory();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string templ = base + "/" + prefix + "XXXXXX";
  // mkstemp replaces the six X's in place, so the template needs a writable NUL-terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return {};
  ::close(fd);
  return std::string(buf.data());
}

bool FlushFile(int fd) {
  return ::fsync(fd) == 0;
}

int64_t DiskFree(const std::string& path) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) return -1;
  // f_bavail counts blocks open to unprivileged users; f_frsize is their size in bytes.
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  // A failure, including a path longer than the 4096-byte buffer, gives ".".
  if (!::getcwd(buf.data(), buf.size())) return ".";
  return std::string(buf.data());
}

}  // namespace tarvex::platform
