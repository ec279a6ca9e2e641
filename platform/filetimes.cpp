#include "platform/filetimes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace tarvex::platform {

std::optional<int64_t> FileModTime(const std::string& path, bool noFollow) {
  struct stat st;
  int rc = noFollow ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (rc != 0) return {};
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

std::optional<int64_t> HandleModTime(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

bool SetFileModTime(const std::string& path, int64_t seconds, bool noFollow) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, noFollow ? AT_SYMLINK_NOFOLLOW : 0) == 0;
}

bool SetHandleModTime(int fd, int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::futimens(fd, times) == 0;
}

std::optional<TDateTime> UnixTimeToLocalDateTime(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return {};
  TDateParts parts;
  parts.year = tm.tm_year + 1900;
  parts.month = tm.tm_mon + 1;
  parts.day = tm.tm_mday;
  parts.hour = tm.tm_hour;
  parts.minute = tm.tm_min;
  parts.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  return TryEncodeDateTime(parts);
}

}  // namespace tarvex::platform
