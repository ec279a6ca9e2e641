// SPDX-License-Identifier: MIT
// Archives on standard input and output, as bsdtar and zip take them: "-"
// for the archive's name. add writes the archive to standard output as it
// goes (the writer's stream mode); list, test and extract read one from
// standard input through a temporary copy, so that they check it as they
// check any file. An archive named "-" on disk is "./-".
#pragma once

#include <string>

#include "cli/options.h"
#include "zip/zorazi.h"

namespace tarvex::cli {

inline bool IsStandardStream(const std::string& archive) {
  return archive == "-";
}

// An archive argument of list, test or extract: a file, or "-" for standard
// input. The reader seeks (the directory is at the end), so a pipe is first
// copied to a temporary file in TMPDIR; that file is unlinked as soon as it
// is made and read through /proc/self/fd, so that no way of ending the
// process, a signal included, leaves it behind (where /proc is missing it
// keeps its name until the object goes). Standard input that is a regular
// file is read where it is.
class ArchiveInput {
 public:
  ArchiveInput() = default;
  ~ArchiveInput();
  ArchiveInput(const ArchiveInput&) = delete;
  ArchiveInput& operator=(const ArchiveInput&) = delete;

  // The name the reader opens for the argument. Raises EFOpenError when
  // standard input is a terminal or cannot be copied, EUserCanceled when
  // Ctrl-C came during the copy.
  std::string Resolve(const std::string& given);

 private:
  std::string CopyStandardInput();
  int fd_ = -1;
  std::string named_;  // a copy that kept its name, removed by the destructor
};

// Why the options of add cannot go with an archive on standard output (a
// split set, --move, --in-place, --freshen, or a terminal there); empty
// when they can.
std::string StreamAddRefusal(const Options& opts);

// Writes the archive of the writer's FilesList to standard output; the
// status as RunRewrite gives it, with added and nothingToDo as the run left
// them. A failure says that what went out is no whole archive.
int WriteArchiveToStdout(TZORAzi& zip, int& added, bool& nothingToDo);

}  // namespace tarvex::cli
