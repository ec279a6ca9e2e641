// SPDX-License-Identifier: MIT
// The writing half of the C interface: a thin face over the writer
// component. What is added waits in a private folder under the name it is
// to be stored under (a file as a symbolic link to it, a buffer as a file
// of its own); the commit hands that folder's files to one CompressFiles
// run, with paths stored relative to the folder. The writer then does what
// it does for tarvex-cli: the rewrite goes to a temporary file that
// replaces the archive only once it is complete.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "include/tarvex/tarvex.h"
#include "lib/status.h"
#include "platform/files.h"
#include "zip/zorazi.h"

using tarvex::lib::Fail;
using tarvex::lib::Guarded;

struct tarvex_writer {
  tarvex::TZORAzi zip;
  std::string error;
  std::string archive;
  std::string stage;               // the private folder; empty until the first add
  std::vector<std::string> added;  // the staged paths, in the order added
  std::string lastProblem;         // what the run told of a source it could not add

  ~tarvex_writer() { RemoveStage(); }
  void RemoveStage() {
    if (stage.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(stage, ignored);
    stage.clear();
    added.clear();
  }
};

namespace {

using namespace tarvex;

// A name as the caller gives it: relative, "/" between folders, no empty,
// "." or ".." part (which could not be stored as given, or would climb out
// of the folder it is extracted into), not a folder.
bool ValidName(std::string_view name, std::string& why) {
  if (name.empty()) return why = "an empty name", false;
  if (name.front() == '/') return why = "an absolute name", false;
  if (name.back() == '/') return why = "a name that ends in /", false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    const std::string_view part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..")
      return why = "a name with an empty, . or .. part", false;
    start = slash + 1;
  }
  return true;
}

int MakeStage(tarvex_writer& w) {
  if (!w.stage.empty()) return TARVEX_OK;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvex-lib-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    return Fail(w.error, TARVEX_E_IO, "a temporary folder: " + std::string(std::strerror(errno)));
  w.stage = pattern;
  return TARVEX_OK;
}

// The staged path of name, with its folders made; fails for a name given
// before.
int StagedPath(tarvex_writer& w, const char* name, std::string& path) {
  std::string why;
  if (!name || !ValidName(name, why))
    return Fail(w.error, TARVEX_E_ARGUMENT, why.empty() ? "no name" : why);
  if (int status = MakeStage(w)) return status;
  path = w.stage + "/" + name;
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found)
    return Fail(w.error, TARVEX_E_EXISTS, std::string(name) + " was added before");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return Fail(w.error, TARVEX_E_EXISTS, std::string(name) + ": " + ec.message());
  return TARVEX_OK;
}

void InstallHandlers(tarvex_writer& w) {
  w.zip.OnSourceProblem = [&w](TZORAzi&, const std::string& name, TSourceProblem problem) {
    if (problem != TSourceProblem::Changed)
      w.lastProblem = name + ": " + SourceProblemText(problem);
  };
  w.zip.OnNoSuchFile = [&w](TZORAzi&, const std::string& name) {
    w.lastProblem = name + ": no such file";
  };
  w.zip.OnSkippingFile = [&w](TVODIzOra&, TSkipReason, const std::string& name, int, bool&) {
    w.lastProblem = name + ": cannot be read";
  };
}

// The writer's settings for a commit: the staged files as listed, each
// stored under its path below the stage, replacing an entry of that name.
void Prepare(tarvex_writer& w) {
  w.zip.SetZipName(w.archive);
  w.zip.SetRootDir(w.stage + "/");
  w.zip.SetStorePaths(true);
  w.zip.SetRelativePaths(true);
  w.zip.Recurse = false;
  w.zip.AddDirEntriesOnRecurse = false;
  w.zip.ZipAction = zaReplace;
  w.zip.StoreSymLinks = false;  // a staged link stands for the file it names
  w.zip.FilesList().Clear();
  for (const std::string& path : w.added) w.zip.FilesList().Add(path);
}

int Commit(tarvex_writer& w) {
  if (w.archive.empty()) return Fail(w.error, TARVEX_E_ARGUMENT, "no archive is open");
  if (w.added.empty()) return TARVEX_OK;
  // A file added that is gone fails the commit before the archive is
  // touched: the run itself would write the archive without it.
  for (const std::string& path : w.added) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      std::error_code ec;
      const std::string source = std::filesystem::read_symlink(path, ec).string();
      return Fail(w.error, TARVEX_E_IO,
                  (source.empty() ? path : source) + " is gone; the archive was not changed");
    }
  }
  Prepare(w);
  w.lastProblem.clear();
  const int count = w.zip.CompressFiles();
  if (!w.lastProblem.empty())
    return Fail(
        w.error, TARVEX_E_IO,
        w.lastProblem + (w.zip.LastSummary().Written ? "; the archive was written without it"
                                                     : "; the archive was not changed"));
  if (count != static_cast<int>(w.added.size()))
    return Fail(w.error, TARVEX_E_INTERNAL, "not every file was added");
  w.RemoveStage();
  return TARVEX_OK;
}

}  // namespace

extern "C" {

TARVEX_API tarvex_writer* tarvex_writer_new(void) {
  try {
    auto* w = new tarvex_writer;
    InstallHandlers(*w);
    return w;
  } catch (...) {
    return nullptr;
  }
}

TARVEX_API void tarvex_writer_free(tarvex_writer* writer) {
  delete writer;
}

TARVEX_API const char* tarvex_writer_error(const tarvex_writer* writer) {
  return writer ? writer->error.c_str() : "no writer";
}

TARVEX_API int tarvex_writer_open(tarvex_writer* writer, const char* path) {
  if (!writer || !path || !*path) return TARVEX_E_ARGUMENT;
  return Guarded(writer->error, [&]() -> int {
    if (platform::DirectoryExists(path))
      return Fail(writer->error, TARVEX_E_IO, std::string("not a file: ") + path);
    writer->RemoveStage();
    writer->archive = std::filesystem::absolute(path).string();
    return TARVEX_OK;
  });
}

TARVEX_API int tarvex_writer_set_level(tarvex_writer* writer, int level) {
  if (!writer) return TARVEX_E_ARGUMENT;
  if (level < 0 || level > tarvex::TZORAzi::kHighestPackLevel)
    return Fail(writer->error, TARVEX_E_ARGUMENT, "levels go from 0 to 12");
  writer->zip.SetPackLevel(level);
  return TARVEX_OK;
}

TARVEX_API int tarvex_writer_set_password(tarvex_writer* writer, const char* password,
                                          tarvex_encryption encryption) {
  if (!writer) return TARVEX_E_ARGUMENT;
  switch (encryption) {
    case TARVEX_ENCRYPT_ZIPCRYPTO:
      writer->zip.Encryption = TEncryption::ZipCrypto;
      break;
    case TARVEX_ENCRYPT_AES128:
      writer->zip.Encryption = TEncryption::Aes128;
      break;
    case TARVEX_ENCRYPT_AES256:
      writer->zip.Encryption = TEncryption::Aes256;
      break;
    default:
      return Fail(writer->error, TARVEX_E_ARGUMENT, "no such encryption");
  }
  writer->zip.Password = password ? password : "";
  return TARVEX_OK;
}

TARVEX_API int tarvex_writer_add_file(tarvex_writer* writer, const char* path, const char* name) {
  if (!writer || !path) return TARVEX_E_ARGUMENT;
  return Guarded(writer->error, [&]() -> int {
    if (writer->archive.empty())
      return Fail(writer->error, TARVEX_E_ARGUMENT, "no archive is open");
    struct stat st;
    if (::stat(path, &st) != 0)
      return Fail(writer->error, TARVEX_E_IO, std::string(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
      return Fail(writer->error, TARVEX_E_ARGUMENT, std::string(path) + " is not a regular file");
    std::string staged;
    if (int status = StagedPath(*writer, name, staged)) return status;
    std::filesystem::create_symlink(std::filesystem::absolute(path), staged);
    writer->added.push_back(staged);
    return TARVEX_OK;
  });
}

TARVEX_API int tarvex_writer_add_buffer(tarvex_writer* writer, const char* name, const void* data,
                                        size_t size) {
  if (!writer || (!data && size)) return TARVEX_E_ARGUMENT;
  return Guarded(writer->error, [&]() -> int {
    if (writer->archive.empty())
      return Fail(writer->error, TARVEX_E_ARGUMENT, "no archive is open");
    std::string staged;
    if (int status = StagedPath(*writer, name, staged)) return status;
    FILE* f = std::fopen(staged.c_str(), "wbx");
    if (!f) return Fail(writer->error, TARVEX_E_IO, staged + ": " + std::strerror(errno));
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) {
      std::remove(staged.c_str());
      return Fail(writer->error, TARVEX_E_IO, "the buffer could not be kept for the commit");
    }
    writer->added.push_back(staged);
    return TARVEX_OK;
  });
}

TARVEX_API int tarvex_writer_commit(tarvex_writer* writer) {
  if (!writer) return TARVEX_E_ARGUMENT;
  const int status = Guarded(writer->error, [&]() -> int { return Commit(*writer); });
  return status;
}

}  // extern "C"
