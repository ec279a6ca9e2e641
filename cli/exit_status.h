// SPDX-License-Identifier: MIT
// Why a command ended, and the exit status each cause gives. The commands
// that read an archive (list, test, extract) exit as unzip does, those that
// write one (add, delete, repair, sfx) as zip does, so that a script written
// for either keeps working. The table in exit_status.cpp is the only place
// that turns a cause into a number; --help, the man page and the README
// show the same table.
#pragma once

#include <exception>
#include <string>

namespace tarvex::cli {

enum class Outcome {
  Ok,
  Skipped,         // some entries or files were left out and named; the rest was done
  Usage,           // the command line is wrong
  Damaged,         // a CRC error, a damaged entry or a damaged directory
  Failed,          // any other error that ended the run
  NoArchive,       // no such archive, or an empty file
  NotAnArchive,    // the file is no zip archive (or lacks its end record)
  NoMatch,         // a pattern chose no entry
  NothingToDo,     // nothing was found to do; nothing was written
  WriteFailed,     // a file could not be written (a full disk, a size limit)
  Interrupted,     // Ctrl-C or SIGTERM stopped the run
  Unsupported,     // a compression method or an encryption not supported
  BadPassword,     // no entry opened with the password(s) given
  CommentTooLong,  // a comment does not fit the format
  CreateFailed,    // the archive could not be created where it goes
};

// Which of the two tables a command follows.
enum class CommandFamily { Reading, Writing };

// Set once by main before the command runs; Reading until then.
void SetCommandFamily(CommandFamily family);
CommandFamily CurrentCommandFamily();

// The exit status of the cause for the current command's family.
int ExitStatus(Outcome outcome);
int ExitStatus(Outcome outcome, CommandFamily family);

// The table for --help: one line per cause, the reading commands' status
// and the writing commands' ("-" where a family never gives it).
std::string ExitStatusTable();

// The cause behind an exception that ended a command. A cancel counts as an
// interruption only when a signal asked for it.
Outcome OutcomeOf(const std::exception& e, bool interrupted);

}  // namespace tarvex::cli
