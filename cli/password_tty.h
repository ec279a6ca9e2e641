// SPDX-License-Identifier: MIT
// A password typed on the controlling terminal. The question goes to
// /dev/tty, not to standard input and error, so that it still reaches the
// person at the keyboard when those carry an archive or a list of names.
// Echo is off while the line is typed and is put back on every way out:
// the line, end of input, an error, and Ctrl-C, Ctrl-\, SIGTERM or SIGHUP
// (after which the signal takes its ordinary course).
#pragma once

#include <optional>
#include <string>

namespace tarvex::cli {

// Whether the process has a controlling terminal to ask on.
bool HaveTerminal();

// Writes the prompt to the terminal and reads one line without echo, the
// newline taken off; nullopt when there is no terminal or it cannot be
// read. A signal that arrives while it waits is raised again once the
// terminal is as it was: one that ends the process ends it there, one that
// a handler takes (a run's cancel flag) makes this throw EUserCanceled.
std::optional<std::string> ReadPasswordFromTerminal(const std::string& prompt);

}  // namespace tarvex::cli
