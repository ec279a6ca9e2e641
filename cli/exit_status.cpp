// SPDX-License-Identifier: MIT
#include "cli/exit_status.h"

#include <string>

#include "base/exceptions.h"
#include "zip/format/zip_errors.h"

namespace tarvex::cli {

namespace {

struct Row {
  Outcome outcome;
  int reading;  // unzip's code; -1: the reading commands never end so
  int writing;  // zip's code; -1: the writing commands never end so
  const char* text;
};

// unzip: 1 warning, 2 format error, 3 severe error, 9 no zip file, 11 no
// matching file, 50 disk full, 80 Ctrl-C, 81 unsupported method or
// encryption, 82 wrong password. zip: 3 format error, 7 invalid comment,
// 9 interrupted, 12 nothing to do, 13 missing or empty zip file, 14 write
// error, 15 cannot create, 18 some files not read. The usage error stays
// 2 for every command, as it always was; zip has no general "failed" code,
// so the writing commands keep 1 for that.
constexpr Row kTable[] = {
    {Outcome::Ok, 0, 0, "success"},
    {Outcome::Skipped, 1, 18, "some entries or files were left out (named)"},
    {Outcome::Usage, 2, 2, "the command line is wrong"},
    {Outcome::Damaged, 2, 3, "a CRC error, a damaged entry or archive"},
    {Outcome::Failed, 3, 1, "another error ended the run"},
    {Outcome::NoArchive, 9, 13, "no such archive, or an empty file"},
    {Outcome::NotAnArchive, 9, 3, "the file is no zip archive"},
    {Outcome::NoMatch, 11, 11, "a pattern matched no entry"},
    {Outcome::NothingToDo, -1, 12, "nothing to do: nothing was written"},
    {Outcome::WriteFailed, 50, 14, "a file could not be written (disk full)"},
    {Outcome::Interrupted, 80, 9, "stopped by Ctrl-C or SIGTERM"},
    {Outcome::Unsupported, 81, -1, "a method or encryption not supported"},
    {Outcome::BadPassword, 82, -1, "no entry opened with the password"},
    {Outcome::CommentTooLong, -1, 7, "a comment too long for the format"},
    {Outcome::CreateFailed, -1, 15, "the archive could not be created"},
};

CommandFamily g_family = CommandFamily::Reading;

template <typename T>
bool Is(const std::exception& e) {
  return dynamic_cast<const T*>(&e) != nullptr;
}

}  // namespace

void SetCommandFamily(CommandFamily family) {
  g_family = family;
}

CommandFamily CurrentCommandFamily() {
  return g_family;
}

int ExitStatus(Outcome outcome, CommandFamily family) {
  for (const Row& row : kTable) {
    if (row.outcome != outcome) continue;
    const int status = family == CommandFamily::Reading ? row.reading : row.writing;
    if (status >= 0) return status;
    break;
  }
  return outcome == Outcome::Failed ? 1 : ExitStatus(Outcome::Failed, family);
}

std::string ExitStatusTable() {
  std::string text =
      "Exit status: list, test and extract exit as unzip does, add, delete,\n"
      "repair and sfx as zip does.\n"
      "                                               list    add\n"
      "                                               test    delete\n"
      "                                               extract repair sfx\n";
  auto cell = [](int status) { return status < 0 ? std::string("-") : std::to_string(status); };
  for (const Row& row : kTable) {
    std::string line = "  " + std::string(row.text);
    line.resize(47, ' ');
    std::string read = cell(row.reading);
    line += read + std::string(8 - read.size(), ' ') + cell(row.writing) + "\n";
    text += line;
  }
  return text;
}

int ExitStatus(Outcome outcome) {
  return ExitStatus(outcome, g_family);
}

// The engine's exceptions by what they tell of the archive. An archive
// that cannot be opened (EFOpenError) is one that is not there for the
// command, as unzip and zip say; a file the writer cannot create is the
// archive's (sources that cannot be read are reported file by file).
Outcome OutcomeOf(const std::exception& e, bool interrupted) {
  if (Is<EUserCanceled>(e)) return interrupted ? Outcome::Interrupted : Outcome::Failed;
  if (Is<ENotAZipFile>(e) || Is<EIncompleteZip>(e)) return Outcome::NotAnArchive;
  if (Is<EFOpenError>(e)) return Outcome::NoArchive;
  if (Is<EFCreateError>(e)) return Outcome::CreateFailed;
  if (Is<EBadZipFile>(e) || Is<EFatalUnzipError>(e)) return Outcome::Damaged;
  if (Is<ENotEnoughRoom>(e) || Is<ECantWriteUCF>(e)) return Outcome::WriteFailed;
  if (Is<ECommentTooLong>(e)) return Outcome::CommentTooLong;
  return Outcome::Failed;
}

}  // namespace tarvex::cli
