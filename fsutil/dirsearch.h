// Directory search: enumerates the files below a start directory whose names
// match a wildcard pattern, optionally descending into subdirectories. The
// start directory may hold wildcards in some of its components; those select
// the directories entered on the way down.
//
// Results come depth first in the order the file system lists each
// directory; a subdirectory (only when recursing) is reported as its full
// name plus "/" just before its own contents. Names that start with a dot are
// never entered or reported as directories (dot files are reported like any
// other file). Symbolic links are followed, but a directory that is already
// open higher up the search is not entered again, so link loops end.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvex {

// The fields of one directory entry the engine cares about.
struct TSearchRec {
  int32_t Time = 0;  // packed MS-DOS date-time of the last modification
  int64_t Size = 0;  // 0 for directories
  int32_t Attr = 0;  // MS-DOS attribute byte (platform/files.h)
  std::string Name;  // without its directory
};

// One directory level of a search: an open directory stream standing on one
// entry at a time. "." and ".." are never listed. Entries that are neither
// regular files nor directories (after following links), and links that lead
// nowhere, are passed over: there is nothing in them to archive and reading a
// pipe or a device would block or never end.
class TSearchData {
 public:
  // Opens the directory (the current one when the text is empty) and stands
  // on its first entry; a directory that cannot be listed is exhausted at once.
  // Unless followLinks is set, a symbolic link is listed as a file of its own
  // (whatever it points to, or nothing) and never entered.
  TSearchData(const std::string& directory, const std::string& pattern, bool followLinks = true);

  // Steps to the next entry; an exhausted level stays exhausted.
  void Advance();
  bool Exhausted() const { return findResult_ != 0; }
  const TSearchRec& Current() const { return current_; }
  const std::string& Directory() const { return directory_; }
  const std::string& Pattern() const { return pattern_; }

  bool IsDirectoryEntry() const;
  // A directory whose name does not begin with a dot.
  bool IsSubdirectory() const;
  // Whether the current entry is the directory this level lists.
  bool CurrentIsSameDirectory(const TSearchData& level) const;

 private:
  struct TDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };

  void ReadNext();
  bool FillCurrent(const char* name);

  std::string directory_;
  std::string pattern_;
  bool followLinks_ = true;
  int findResult_ = 1;
  TSearchRec current_;
  dev_t currentDev_ = 0;
  ino_t currentIno_ = 0;
  dev_t dev_ = 0;  // identity of the listed directory itself
  ino_t ino_ = 0;
  std::unique_ptr<DIR, TDirCloser> handle_;
};

class TDirSearch {
 public:
  // Symbolic links below the start directory are followed unless followLinks
  // is false; unfollowed, they are reported as files.
  TDirSearch(const std::string& startDirectory, bool recurse, const std::string& filePattern,
             bool followLinks = true);

  // The next file's full name (and its size in rec.Size), a subdirectory's
  // full name plus "/" (rec untouched), or empty text when the search is
  // exhausted; every directory handle has then been released.
  std::string NextMatch(TSearchRec& rec);

  const std::vector<std::string>& DirPatterns() const { return dirPatterns_; }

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

  std::vector<std::unique_ptr<TSearchData>> levels_;
  std::string filePattern_;
  bool recurse_ = false;
  bool followLinks_ = true;
  std::vector<std::string> dirPatterns_;
  int dirPatternIndex_ = -1;
};

}  // namespace tarvex
