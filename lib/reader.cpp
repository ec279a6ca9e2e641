// SPDX-License-Identifier: MIT
// The reading half of the C interface: a thin face over the reader
// component. The directory is the component's; an entry's data comes from
// ReadEntryData, the test run that keeps what it decodes, so it passes the
// checks extraction makes before the caller sees a byte of it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "include/tarvex/tarvex.h"
#include "lib/status.h"
#include "platform/files.h"
#include "zip/vodizora.h"

using tarvex::lib::Fail;
using tarvex::lib::Guarded;

struct tarvex_reader {
  tarvex::TVODIzOra zip;
  std::string error;
  // The descriptor an archive opened from a descriptor or from memory is
  // read through (by its /proc name, which opens the same file anew); -1
  // for one opened by its path.
  int ownFd = -1;
  bool open = false;
  int current = -1;  // the entry stepped to; -1 before the first
  std::string name;
  tarvex_entry entry{};
  // The current entry's data once read, and how far the caller has read it.
  bool loaded = false;
  int loadStatus = TARVEX_OK;
  std::string loadError;
  std::vector<uint8_t> data;
  size_t position = 0;
  // Why the last entry read failed, as the run's events said.
  int failure = TARVEX_OK;
  std::string failureText;
  tarvex_password_fn passwordFn = nullptr;
  void* passwordContext = nullptr;

  ~tarvex_reader() { CloseOwnFd(); }
  void CloseOwnFd() {
    if (ownFd >= 0) ::close(ownFd);
    ownFd = -1;
  }
};

namespace {

using namespace tarvex;

void Note(tarvex_reader& r, int status, const std::string& text) {
  if (r.failure != TARVEX_OK) return;  // the first reason is the one that counts
  r.failure = status;
  r.failureText = text;
}

// The component's events become the reason a read failed; the password
// question goes to the caller's callback.
void InstallHandlers(tarvex_reader& r) {
  r.zip.OnSkippingFile = [&r](TVODIzOra& zip, TSkipReason reason, const std::string& name, int,
                              bool&) {
    switch (reason) {
      case skWrongPassword:
        Note(r, TARVEX_E_PASSWORD, "no password given opens " + name);
        break;
      case skUnsupportedMethod:
      case skUnsupportedEncryption:
        Note(r, TARVEX_E_UNSUPPORTED, zip.SkipDetail() + ": " + name);
        break;
      case skDamaged:
        Note(r, TARVEX_E_DAMAGED, zip.SkipDetail() + ": " + name);
        break;
      default:
        Note(r, TARVEX_E_INTERNAL,
             zip.SkipDetail().empty() ? name : zip.SkipDetail() + ": " + name);
        break;
    }
  };
  r.zip.OnBadCRC = [&r](TVODIzOra& zip, uint32_t calculated, uint32_t stored, int index) {
    Note(r, TARVEX_E_DAMAGED,
         Format("CRC-32 of the data is %08x, the archive says %08x: ", calculated, stored) +
             zip.EntryFullName(index));
  };
  r.zip.OnEntryError = [&r](TVODIzOra&, int, const std::string& message) {
    Note(r, TARVEX_E_DAMAGED, message);
  };
  r.zip.OnBadPassword = [&r](TVODIzOra& zip, int index, std::string& password) {
    // The password tried stays (which ends the questions) unless the
    // callback gives another.
    if (!r.passwordFn) return;
    char buffer[1024] = {};
    const std::string name = zip.Entry(index).StoredName();
    if (r.passwordFn(r.passwordContext, name.c_str(), buffer, sizeof buffer) != 1) return;
    buffer[sizeof buffer - 1] = '\0';
    password = buffer;
  };
}

void ResetEntry(tarvex_reader& r) {
  r.loaded = false;
  r.loadStatus = TARVEX_OK;
  r.loadError.clear();
  r.data.clear();
  r.data.shrink_to_fit();
  r.position = 0;
}

void Forget(tarvex_reader& r) {
  ResetEntry(r);
  r.open = false;
  r.current = -1;
  r.zip.SetZipName("");
  r.CloseOwnFd();
}

// Reads the directory of the archive at name. A name that ends in "?" would
// ask for a file through the host's dialog: such a file is opened through a
// descriptor of its own instead.
int OpenNamed(tarvex_reader& r, const std::string& name) {
  if (platform::DirectoryExists(name)) return Fail(r.error, TARVEX_E_IO, "not a file: " + name);
  r.zip.IncompleteZipMode = izAssumeNotAZip;
  r.zip.SetZipName(name);
  r.zip.ReadDirectory();
  r.open = true;
  return TARVEX_OK;
}

std::string ProcName(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

int OpenOwnFd(tarvex_reader& r, int fd) {
  r.ownFd = fd;
  try {
    return OpenNamed(r, ProcName(fd));
  } catch (...) {
    Forget(r);
    throw;
  }
}

void Describe(tarvex_reader& r) {
  const TZipHeaderInfo& e = r.zip.Entry(r.current);
  r.name = e.StoredName();
  tarvex_entry& out = r.entry;
  out = {};
  out.name = r.name.c_str();
  out.size = e.UncompressedSize;
  out.compressed_size = e.CompressedSize;
  out.mtime = e.ModTime ? *e.ModTime : platform::DosToUnixTime(e.DosDateTime);
  out.crc32 = e.CRC32;
  const bool unix = (e.VersionMadeBy >> 8) == 3;
  out.mode = unix ? e.ExternalAttributes >> 16 : 0;
  out.method = e.CompressionMethod;
  out.is_dir = e.FileName().empty() && !e.FullNameView().empty();
  out.is_symlink = unix && S_ISLNK(e.ExternalAttributes >> 16);
  out.is_encrypted = e.IsEncrypted();
  out.index = r.current;
}

int StepTo(tarvex_reader& r, int64_t index, const tarvex_entry** entry) {
  if (!r.open) return Fail(r.error, TARVEX_E_ARGUMENT, "no archive is open");
  ResetEntry(r);
  if (index >= r.zip.EntryCount()) {
    r.current = r.zip.EntryCount();
    return TARVEX_END;
  }
  r.current = static_cast<int>(index);
  Describe(r);
  if (entry) *entry = &r.entry;
  return TARVEX_OK;
}

// Decodes the current entry whole and keeps the outcome for the reads.
void Load(tarvex_reader& r) {
  r.loaded = true;
  r.failure = TARVEX_OK;
  r.failureText.clear();
  std::string error;
  const int status = Guarded(error, [&r]() -> int {
    if (r.zip.ReadEntryData(r.current, r.data)) return TARVEX_OK;
    if (r.failure == TARVEX_OK) Note(r, TARVEX_E_DAMAGED, "the entry failed its test");
    return r.failure;
  });
  r.loadStatus = status;
  r.loadError = status == TARVEX_OK ? std::string() : error.empty() ? r.failureText : error;
  if (status != TARVEX_OK) r.data.clear();
}

}  // namespace

extern "C" {

TARVEX_API tarvex_reader* tarvex_reader_new(void) {
  try {
    auto* r = new tarvex_reader;
    InstallHandlers(*r);
    return r;
  } catch (...) {
    return nullptr;
  }
}

TARVEX_API void tarvex_reader_free(tarvex_reader* reader) {
  delete reader;
}

TARVEX_API const char* tarvex_reader_error(const tarvex_reader* reader) {
  return reader ? reader->error.c_str() : "no reader";
}

TARVEX_API int tarvex_reader_open_path(tarvex_reader* reader, const char* path) {
  if (!reader || !path || !*path) return TARVEX_E_ARGUMENT;
  return Guarded(reader->error, [&]() -> int {
    Forget(*reader);
    const std::string name = path;
    if (name.back() != '?') return OpenNamed(*reader, name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(reader->error, TARVEX_E_IO, name + ": " + std::strerror(errno));
    return OpenOwnFd(*reader, fd);
  });
}

TARVEX_API int tarvex_reader_open_fd(tarvex_reader* reader, int fd) {
  if (!reader || fd < 0) return TARVEX_E_ARGUMENT;
  return Guarded(reader->error, [&]() -> int {
    Forget(*reader);
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
      return Fail(reader->error, TARVEX_E_IO, std::string("dup: ") + std::strerror(errno));
    return OpenOwnFd(*reader, own);
  });
}

TARVEX_API int tarvex_reader_open_memory(tarvex_reader* reader, const void* data, size_t size) {
  if (!reader || (!data && size)) return TARVEX_E_ARGUMENT;
  return Guarded(reader->error, [&]() -> int {
    Forget(*reader);
    // The engine reads files: the bytes go into an anonymous one in memory.
    const int fd = ::memfd_create("tarvex-archive", MFD_CLOEXEC);
    if (fd < 0)
      return Fail(reader->error, TARVEX_E_IO, std::string("memfd_create: ") + std::strerror(errno));
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, bytes + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int err = errno;
        ::close(fd);
        return Fail(reader->error, TARVEX_E_IO, std::string("memory file: ") + std::strerror(err));
      }
      done += static_cast<size_t>(n);
    }
    return OpenOwnFd(*reader, fd);
  });
}

TARVEX_API int tarvex_reader_set_password(tarvex_reader* reader, const char* password) {
  if (!reader) return TARVEX_E_ARGUMENT;
  reader->zip.Password = password ? password : "";
  if (reader->loaded && reader->loadStatus == TARVEX_E_PASSWORD) ResetEntry(*reader);
  return TARVEX_OK;
}

TARVEX_API int tarvex_reader_set_password_callback(tarvex_reader* reader, tarvex_password_fn fn,
                                                   void* context) {
  if (!reader) return TARVEX_E_ARGUMENT;
  reader->passwordFn = fn;
  reader->passwordContext = context;
  return TARVEX_OK;
}

TARVEX_API int64_t tarvex_reader_entry_count(const tarvex_reader* reader) {
  if (!reader || !reader->open) return TARVEX_E_ARGUMENT;
  return reader->zip.EntryCount();
}

TARVEX_API int tarvex_reader_next_entry(tarvex_reader* reader, const tarvex_entry** entry) {
  if (!reader) return TARVEX_E_ARGUMENT;
  return Guarded(reader->error,
                 [&]() -> int { return StepTo(*reader, reader->current + 1, entry); });
}

TARVEX_API int tarvex_reader_goto_entry(tarvex_reader* reader, int64_t index,
                                        const tarvex_entry** entry) {
  if (!reader) return TARVEX_E_ARGUMENT;
  return Guarded(reader->error, [&]() -> int {
    if (!reader->open) return Fail(reader->error, TARVEX_E_ARGUMENT, "no archive is open");
    if (index < 0 || index >= reader->zip.EntryCount())
      return Fail(reader->error, TARVEX_E_ARGUMENT, Format("no entry %lld", (long long)index));
    return StepTo(*reader, index, entry);
  });
}

TARVEX_API int tarvex_reader_find_entry(tarvex_reader* reader, const char* name,
                                        const tarvex_entry** entry) {
  if (!reader || !name) return TARVEX_E_ARGUMENT;
  return Guarded(reader->error, [&]() -> int {
    if (!reader->open) return Fail(reader->error, TARVEX_E_ARGUMENT, "no archive is open");
    for (int i = 0; i < reader->zip.EntryCount(); ++i)
      if (reader->zip.Entry(i).StoredName() == name) return StepTo(*reader, i, entry);
    return TARVEX_END;
  });
}

TARVEX_API int64_t tarvex_reader_read_data(tarvex_reader* reader, void* buffer, size_t size) {
  if (!reader || (!buffer && size)) return TARVEX_E_ARGUMENT;
  if (!reader->open || reader->current < 0 || reader->current >= reader->zip.EntryCount()) {
    reader->error = "no current entry: step to one with tarvex_reader_next_entry";
    return TARVEX_E_ARGUMENT;
  }
  if (!reader->loaded) Load(*reader);
  if (reader->loadStatus != TARVEX_OK) {
    reader->error = reader->loadError;
    return reader->loadStatus;
  }
  reader->error.clear();
  const size_t n = std::min(size, reader->data.size() - reader->position);
  if (n) std::memcpy(buffer, reader->data.data() + reader->position, n);
  reader->position += n;
  return static_cast<int64_t>(n);
}

}  // extern "C"
