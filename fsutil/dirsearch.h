// SPDX-License-Identifier: MIT
// Directory search: enumerates the files below a start directory whose names
// match a wildcard pattern, optionally descending into subdirectories. The
// start directory may hold wildcards in some of its components; those select
// the directories entered on the way down.
//
// Results come depth first in the order the file system lists each
// directory; a subdirectory (only when recursing) is reported as its full
// name plus "/" just before its own contents. Every folder but "." and ".."
// is entered: on Linux a name that begins with a dot (".git", ".config") is
// an ordinary name, and leaving such folders out would lose their files.
// Symbolic links are followed, but a directory that is already open higher up
// the search is not entered again, so link loops end.
//
// What the search cannot return is told, not passed over in silence: a
// folder it cannot list, and, among the names the pattern matches, pipes,
// sockets, devices and links that lead nowhere (see TSearchProblem).
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fsutil/wildcard.h"

namespace tarvex {

// The fields of one directory entry the engine cares about.
struct TSearchRec {
  int32_t Time = 0;  // packed MS-DOS date-time of the last modification
  int64_t Size = 0;  // 0 for directories
  int32_t Attr = 0;  // MS-DOS attribute byte (platform/files.h)
  std::string Name;  // without its directory
};

// Why a name found is not a result.
enum class TSearchProblem : uint8_t {
  UnreadableFolder,  // cannot be listed (no permission, an I/O error)
  SpecialFile,       // a pipe, socket or device: reading it would block or never end
  DanglingLink,      // a symbolic link that leads nowhere
};

struct TDirSearchOptions {
  // Unless set, a symbolic link is listed as a file of its own (whatever it
  // points to, or nothing) and never entered.
  bool followLinks = true;
  // Each folder's names in byte order rather than as the file system lists
  // them, so that two copies of a tree give the same results.
  bool sorted = false;
  // The start directory is a name, not a pattern, even where it holds
  // wildcard characters (a folder that exists under such a name).
  bool literalStart = false;
  TWildcardStyle style = TWildcardStyle::AngleSets;
  // Told each problem with the name concerned (a folder with its "/").
  std::function<void(const std::string& name, TSearchProblem problem)> onProblem;
};

// One directory level of a search: an open directory stream standing on one
// entry at a time. "." and ".." are never listed; everything else is, also
// what cannot be archived (pipes, devices, dead links), so that the search
// can say so when such a name is asked for.
class TSearchData {
 public:
  enum TKind : uint8_t { kindFile, kindDirectory, kindSpecial, kindDeadLink };

  // Opens the directory (the current one when the text is empty) and stands
  // on its first entry; a directory that cannot be listed is exhausted at
  // once (OpenError tells why). Unless followLinks is set, a symbolic link
  // is listed as a file of its own and never entered.
  TSearchData(const std::string& directory, const std::string& pattern, bool followLinks = true,
              bool sorted = false);

  // Steps to the next entry; an exhausted level stays exhausted.
  void Advance();
  bool Exhausted() const { return findResult_ != 0; }
  const TSearchRec& Current() const { return current_; }
  TKind CurrentKind() const { return kind_; }
  const std::string& Directory() const { return directory_; }
  const std::string& Pattern() const { return pattern_; }
  // errno of a failed open; 0 when the directory was opened.
  int OpenError() const { return openError_; }

  bool IsDirectoryEntry() const;
  // A directory to descend into: every one ("." and ".." are never listed).
  bool IsSubdirectory() const;
  // Whether the current entry is the directory this level lists.
  bool CurrentIsSameDirectory(const TSearchData& level) const;

 private:
  struct TDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };

  void ReadNext();
  const char* NextName();
  bool FillCurrent(const char* name);

  std::string directory_;
  std::string pattern_;
  bool followLinks_ = true;
  int findResult_ = 1;
  int openError_ = 0;
  TSearchRec current_;
  TKind kind_ = kindFile;
  dev_t currentDev_ = 0;
  ino_t currentIno_ = 0;
  dev_t dev_ = 0;  // identity of the listed directory itself
  ino_t ino_ = 0;
  std::unique_ptr<DIR, TDirCloser> handle_;
  // Sorted: the names, read in full when the level is opened.
  bool sorted_ = false;
  std::vector<std::string> names_;
  size_t nextName_ = 0;
};

class TDirSearch {
 public:
  // Symbolic links below the start directory are followed unless followLinks
  // is false; unfollowed, they are reported as files.
  TDirSearch(const std::string& startDirectory, bool recurse, const std::string& filePattern,
             bool followLinks = true);
  TDirSearch(const std::string& startDirectory, bool recurse, const std::string& filePattern,
             TDirSearchOptions options);

  // The next file's full name (and its size in rec.Size), a subdirectory's
  // full name plus "/" (rec untouched), or empty text when the search is
  // exhausted; every directory handle has then been released.
  std::string NextMatch(TSearchRec& rec);

  // Patterns fold ASCII letter case unless this is cleared (before the
  // first NextMatch).
  bool IgnoreCase = true;

 private:
  int Level() const { return static_cast<int>(levels_.size()) - 1; }
  bool InDirectoryPatterns() const { return Level() < static_cast<int>(dirPatterns_.size()); }
  bool LeaveLevel();
  void EnterMatchingDirectory();
  void OpenLevel(const std::string& directory, const std::string& pattern);
  bool AlreadyOpen(const TSearchData& parent) const;
  bool TakeFile(TSearchData& level, TSearchRec& rec, std::string& name);
  bool Matches(const std::string& pattern, const std::string& name) const;
  void Report(const std::string& name, TSearchProblem problem) const;

  std::vector<std::unique_ptr<TSearchData>> levels_;
  std::string filePattern_;
  bool recurse_ = false;
  TDirSearchOptions options_;
  std::vector<std::string> dirPatterns_;
  int dirPatternIndex_ = -1;
};

}  // namespace tarvex
