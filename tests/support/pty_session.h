// SPDX-License-Identifier: MIT
// A program run on a terminal of its own (a pseudo-terminal that is its
// controlling terminal, standard input, output and error), for tests of
// what a person at the keyboard sees and types: questions asked on
// /dev/tty, echo, Ctrl-C.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace tarvex::testing {

class PtySession {
 public:
  // Starts argv[0] (a path) with the arguments in the folder dir.
  PtySession(const std::vector<std::string>& argv, const std::string& dir);
  ~PtySession();  // kills the program if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Waits until text appears in the output after what earlier calls found;
  // false when the program ends or 30 seconds pass first.
  bool Expect(const std::string& text);
  // Types the bytes ("\x03" is Ctrl-C while the terminal makes signals).
  void Send(const std::string& bytes);
  // Waits for the program's end: its exit status, or 128 + the signal that
  // ended it, as a shell reports it.
  int Wait();
  // Everything the program wrote to the terminal (and the terminal echoed).
  const std::string& Output() const { return output_; }
  // Whether the terminal echoes typed characters (the program's own
  // settings stay after it ends).
  bool EchoIsOn() const;

 private:
  bool ReadSome(int timeoutMs);  // false when nothing came in that time
  void CheckEnded();             // sets status_ and reads the rest once it ended

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string output_;
  size_t found_ = 0;
};

// How often text occurs in haystack.
int CountOf(const std::string& haystack, const std::string& text);

}  // namespace tarvex::testing
