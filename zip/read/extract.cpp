// SPDX-License-Identifier: MIT
// The extraction component's public operations: ExtractFiles and
// ExtractSelected write files, TestEntry and TestEveryEntry decode in memory
// and keep nothing. Each takes the run's options from the settings as they
// are (zip/read/extract_options.h) and creates the run object that does the
// work (extract_run.h); no setting of the component is changed for a run.
#include <memory>

#include "base/format.h"
#include "zip/format/zip_errors.h"
#include "zip/read/extract_options.h"
#include "zip/read/extract_run.h"
#include "zip/vodizora.h"

namespace tarvex {

// ---- Public operations ----------------------------------------------------------

int TVODIzOra::ExtractFiles() {
  return ExtractToDisk(false);
}

int TVODIzOra::ExtractSelected() {
  return ExtractToDisk(true);
}

TExtractOptions TVODIzOra::RunOptions(bool testMode) const {
  TExtractOptions o;
  o.doAll = DoAll;
  o.names.assign(filesList_.begin(), filesList_.end());
  o.testMode = testMode;
  o.destDir = destDir_;
  o.rootDir = rootDir_;
  o.recreateDirs = RecreateDirs;
  o.overwriteMode = OverwriteMode;
  o.replaceReadOnly = ReplaceReadOnly;
  o.retainAttributes = RetainAttributes;
  o.keepSpecialBits = KeepSpecialBits;
  o.flushOnClose = FlushFilesOnClose;
  o.password = Password;
  o.charset = Charset;
  o.ignoreCase = IgnoreCase;
  o.threads = threads_;
  if (testMode) {
    // The data goes out in archive order, which workers decoding ahead do
    // not keep for a test.
    o.testOutput = TestOutput;
    if (TestOutput) o.threads = 1;
    // A test takes what it is given, writes nothing and goes into folders
    // only to count them.
    o.doAll = false;
    o.names.clear();
    o.destDir.clear();
    o.recreateDirs = true;
  }
  return o;
}

int TVODIzOra::ExtractToDisk(bool selectionMode) {
  if (destDir_ == "?") return 0;
  ReadDirectory();
  OpenArchiveFile();
  struct Release {
    TVODIzOra* self;
    ~Release() { self->ReleaseArchiveFile(); }
  } release{this};
  TExtractOptions options = RunOptions(false);
  options.selectionMode = selectionMode;
  return RunExtraction(options);
}

bool TVODIzOra::TestEntry(int index) {
  if (index < -1 || index >= EntryCount())
    throw EListError(Format("Index %d is out of range", index));
  if (index >= 0) {
    TZipHeaderInfo& e = EntryAt(index);
    if (e.TestState == 1) return true;
    if (e.TestState == 2) return false;
    e.TestState = 2;
  }
  // The entry is tested with the ones whose Selected mark is set, and all
  // the marks are used up.
  TExtractOptions options = RunOptions(true);
  options.selectionMode = true;
  options.alsoIndex = index;
  const int expected = selectedCount_;
  OpenArchiveFile();
  int count = 0;
  try {
    count = RunExtraction(options);
  } catch (...) {
    ReleaseArchiveFile();
    throw;
  }
  ReleaseArchiveFile();
  if (index == -1) return count == expected;
  if (count > 0 && index < EntryCount()) EntryAt(index).TestState = 1;
  return count > 0;
}

// ---- The run ---------------------------------------------------------------

void TVODIzOra::ThrowIfCancelled() const {
  if (CancelRequested()) throw EUserCanceled("cancelled");
}

int TVODIzOra::RunExtraction(const TExtractOptions& options) {
  TRunScope scope(*this);
  TArchiveHold hold(*this);
  // Volumes must be visited in order: the entries are shown in the order
  // they are stored while the run goes over them (SortMode stays).
  const bool reordered = endRecord_.ThisDisk != 0 && SortMode != ByNone;
  TExtractRun run(TRunArchive(*this), options);
  auto finish = [&] {
    // The names served this run, however it ended; the next is given its own.
    if (!options.testMode) filesList_.Clear();
    if (reordered) ShowInOrder(SortMode);
    if (OnUnZipComplete) OnUnZipComplete(*this, run.ResultCount());
  };
  try {
    if (reordered) ShowInOrder(ByNone);
    run.Run();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return run.ResultCount();
}

// One pass over the directory: TestEntry for each entry would walk the whole
// directory again for every entry, which makes a large archive quadratic.
int TVODIzOra::TestEveryEntry() {
  // A run of its own: a cancel asked for during it ends with it, instead of
  // stopping the next operation before it starts.
  TRunScope scope(*this);
  ThrowIfCancelled();
  OpenArchiveFile();
  struct Release {
    TVODIzOra* self;
    ~Release() { self->ReleaseArchiveFile(); }
  } release{this};
  TArchiveHold hold(*this);
  TExtractRun run(TRunArchive(*this), RunOptions(true));
  int good = 0;
  for (int i = 0; i < EntryCount(); ++i) {
    TZipHeaderInfo& e = EntryAt(i);
    if (e.TestState == 0) {
      e.TestState = 2;
      const int before = run.ResultCount();
      try {
        run.ExtractEntry(i);
      } catch (const EUserCanceled&) {
        throw;
      } catch (const Exception&) {
        continue;  // a test that cannot even run leaves the entry bad
      }
      if (run.ResultCount() > before) e.TestState = 1;
    }
    if (e.TestState == 1) ++good;
  }
  return good;
}

}  // namespace tarvex
