// SPDX-License-Identifier: MIT
// What one extraction or test run does: taken from the component's settings
// when the run starts and kept as they were until it ends. A run never
// changes a setting of the component to do its work, so a run that fails
// leaves them all as the caller chose them; a handler that changes a
// setting during a run changes the next run, not this one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zip/vodizora.h"

namespace tarvex {

struct TExtractOptions {
  // ---- What the run takes ----
  // Every entry; else the entries whose Selected mark is set (the marks are
  // used up), or, without selectionMode, the entries that names matches.
  bool doAll = false;
  bool selectionMode = false;
  std::vector<std::string> names;  // patterns, as FilesList held them
  // One more entry taken with the marked ones (TestEntry's), or -1.
  int alsoIndex = -1;
  // Decoded into memory and checked, nothing written.
  bool testMode = false;
  // Set, with testMode: each entry's data is kept in memory and handed here
  // (index, bytes) once it has passed every check a test makes (sizes,
  // CRC-32, password, authentication code); an entry that fails them hands
  // nothing. The run then decodes on the caller's thread alone.
  std::function<void(int index, std::vector<uint8_t>& data)> onData;
  // A test hands the decoded data on to this stream (TVODIzOra::TestOutput).
  TStream* testOutput = nullptr;

  // ---- Where its files go ----
  std::string destDir;  // without a trailing '/'; empty for the current directory
  std::string rootDir;  // with a trailing '/'; stripped from the stored folders
  bool recreateDirs = false;
  TUZOverwriteMode overwriteMode = Prompt;
  bool replaceReadOnly = false;

  // ---- How they are finished ----
  bool retainAttributes = true;
  bool keepSpecialBits = false;
  bool flushOnClose = false;

  // ---- Reading the entries ----
  std::string password;  // the first one tried; a handler may offer others
  std::string charset;   // of names in local headers that carry no UTF-8 mark
  bool ignoreCase = false;
  int threads = 1;
};

}  // namespace tarvex
