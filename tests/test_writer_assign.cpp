// SPDX-License-Identifier: MIT
// Assign copies every setting and every handler of a writer: a copy that
// lost one (links stored as their targets, a lock wait of the default, a
// random source that made two runs differ, a handler that was never told)
// would write another archive than the writer it was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "zip/zorazi.h"

namespace tarvex {
namespace {

struct TSettingRow {
  const char* name;
  // Must leave the source with a value that differs from what a fresh writer holds, or the test
  // cannot tell a copied value from the default.
  std::function<void(TZORAzi&)> set;       // gives the source a value other than the default
  std::function<bool(TZORAzi&)> isCopied;  // tells that value in the copy
};

// Lets gtest show a row by its name when a case fails, instead of dumping the struct's bytes.
void PrintTo(const TSettingRow& row, std::ostream* os) {
  *os << row.name;
}

std::vector<TSettingRow> SettingRows() {
  // The StoreVolumes row also requires StorePaths to read true, so turning on StoreVolumes must
  // bring StorePaths with it in both the source and the copy.
  return {
      {"PackLevel", [](TZORAzi& z) { z.SetPackLevel(2); },
       [](TZORAzi& z) { return z.PackLevel() == 2; }},
      {"Recurse", [](TZORAzi& z) { z.Recurse = true; }, [](TZORAzi& z) { return z.Recurse; }},
      {"Dispose", [](TZORAzi& z) { z.Dispose = true; }, [](TZORAzi& z) { return z.Dispose; }},
      {"StoreVolumes", [](TZORAzi& z) { z.SetStoreVolumes(true); },
       [](TZORAzi& z) { return z.StoreVolumes() && z.StorePaths(); }},
      {"RelativePaths", [](TZORAzi& z) { z.SetRelativePaths(true); },
       [](TZORAzi& z) { return z.RelativePaths(); }},
      {"ZipAction", [](TZORAzi& z) { z.ZipAction = zaFreshen; },
       [](TZORAzi& z) { return z.ZipAction == zaFreshen; }},
      {"MultiZipInfo", [](TZORAzi& z) { z.MultiZipInfo().BlockSize = 4096; },
       [](TZORAzi& z) { return z.MultiZipInfo().BlockSize == 4096; }},
      {"Store83Names", [](TZORAzi& z) { z.Store83Names = true; },
       [](TZORAzi& z) { return z.Store83Names; }},
      {"TempPath", [](TZORAzi& z) { z.TempPath = "/var/tmp"; },
       [](TZORAzi& z) { return z.TempPath == "/var/tmp"; }},
      {"RewriteInPlace", [](TZORAzi& z) { z.RewriteInPlace = true; },
       [](TZORAzi& z) { return z.RewriteInPlace; }},
      {"SkipIfArchiveBitNotSet", [](TZORAzi& z) { z.SkipIfArchiveBitNotSet = true; },
       [](TZORAzi& z) { return z.SkipIfArchiveBitNotSet; }},
      {"ResetArchiveBitOnZip", [](TZORAzi& z) { z.ResetArchiveBitOnZip = true; },
       [](TZORAzi& z) { return z.ResetArchiveBitOnZip; }},
      {"ExcludeList", [](TZORAzi& z) { z.ExcludeList().Add("*.o"); },
       [](TZORAzi& z) { return z.ExcludeList().Count() == 1 && z.ExcludeList()[0] == "*.o"; }},
      {"NoCompressList", [](TZORAzi& z) { z.NoCompressList().Add("*.jpg"); },
       [](TZORAzi& z) { return z.NoCompressList().Count() == 1; }},
      {"AddDirEntriesOnRecurse", [](TZORAzi& z) { z.AddDirEntriesOnRecurse = false; },
       [](TZORAzi& z) { return !z.AddDirEntriesOnRecurse; }},
      {"SortNames", [](TZORAzi& z) { z.SortNames = true; }, [](TZORAzi& z) { return z.SortNames; }},
      {"LatestTime", [](TZORAzi& z) { z.LatestTime = 315532800; },
       [](TZORAzi& z) { return z.LatestTime == 315532800; }},
      {"StoreSymLinks", [](TZORAzi& z) { z.StoreSymLinks = true; },
       [](TZORAzi& z) { return z.StoreSymLinks; }},
      {"Method", [](TZORAzi& z) { z.Method = TWriteMethod::Store; },
       [](TZORAzi& z) { return z.Method == TWriteMethod::Store; }},
      {"Encryption", [](TZORAzi& z) { z.Encryption = TEncryption::Aes256; },
       [](TZORAzi& z) { return z.Encryption == TEncryption::Aes256; }},
      {"BufferLimit", [](TZORAzi& z) { z.BufferLimit = 12345; },
       [](TZORAzi& z) { return z.BufferLimit == 12345; }},
      {"LockWaitSeconds", [](TZORAzi& z) { z.LockWaitSeconds = 0.25; },
       [](TZORAzi& z) { return z.LockWaitSeconds == 0.25; }},
      {"RandomSource",
       [](TZORAzi& z) {
         // The source writes 7 into every byte it is asked for, so only a copy that kept this
         // source can hand back a 7.
         z.RandomSource = [](uint8_t* bytes, size_t count) { std::fill_n(bytes, count, 7); };
       },
       [](TZORAzi& z) {
         // The byte starts at 0, and an empty RandomSource is never called, so a writer without
         // this source reads false; that is what lets the default check in CopiesTheSetting pass.
         uint8_t byte = 0;
         if (z.RandomSource) z.RandomSource(&byte, 1);
         return byte == 7;
       }},
  };
}

class WriterAssign : public ::testing::TestWithParam<TSettingRow> {};

// The order matters: set the source, prove a fresh copy lacks the value, then Assign and look
// again, so a pass can only come from Assign.
TEST_P(WriterAssign, CopiesTheSetting) {
  TZORAzi source;
  GetParam().set(source);
  TZORAzi copy;
  // Stops the run if a row's value equals the default, because the later check would then pass
  // even when Assign copied nothing.
  ASSERT_FALSE(GetParam().isCopied(copy)) << "the row must set a value other than the default";
  // Assign is called on a copy that already exists, so it must overwrite each of the copy's
  // settings rather than rely on construction.
  copy.Assign(source);
  EXPECT_TRUE(GetParam().isCopied(copy));
}

// Each test is named after its row, so row names must be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(Settings, WriterAssign, ::testing::ValuesIn(SettingRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every handler of the writer: the copy must have each one the source has.
struct THandlerRow {
  const char* name;
  std::function<void(TZORAzi&)> set;
  std::function<bool(TZORAzi&)> isSet;
};

void PrintTo(const THandlerRow& row, std::ostream* os) {
  *os << row.name;
}

// Works for any handler member, whatever its signature, by taking a pointer to that member of
// TZORAzi.
template <typename TEvent>
THandlerRow Handler(const char* name, TEvent TZORAzi::*event) {
  // A generic lambda that takes any arguments and does nothing fits every handler type; isSet then
  // reads the member as a bool, which is true once it holds a target.
  return {name, [event](TZORAzi& z) { z.*event = [](auto&&...) {}; },
          [event](TZORAzi& z) { return static_cast<bool>(z.*event); }};
}

std::vector<THandlerRow> HandlerRows() {
  return {
      Handler("OnStartZipInfo", &TZORAzi::OnStartZipInfo),
      Handler("OnStartZip", &TZORAzi::OnStartZip),
      Handler("OnEndZip", &TZORAzi::OnEndZip),
      Handler("OnUpdate", &TZORAzi::OnUpdate),
      Handler("OnDeleteEntry", &TZORAzi::OnDeleteEntry),
      Handler("OnNoSuchFile", &TZORAzi::OnNoSuchFile),
      Handler("OnRecursingFile", &TZORAzi::OnRecursingFile),
      Handler("OnSourceProblem", &TZORAzi::OnSourceProblem),
      Handler("OnDisposeFile", &TZORAzi::OnDisposeFile),
      Handler("OnZipComplete", &TZORAzi::OnZipComplete),
      Handler("OnPrepareNextDisk", &TZORAzi::OnPrepareNextDisk),
      Handler("OnTemporaryFile", &TZORAzi::OnTemporaryFile),
      Handler("OnUncheckedEntry", &TZORAzi::OnUncheckedEntry),
  };
}

class WriterAssignHandlers : public ::testing::TestWithParam<THandlerRow> {};

// Unlike the settings test, this one does not first check that a fresh writer lacks the handler;
// it relies on a new writer's handlers being empty.
TEST_P(WriterAssignHandlers, CopiesTheHandler) {
  TZORAzi source;
  GetParam().set(source);
  TZORAzi copy;
  copy.Assign(source);
  EXPECT_TRUE(GetParam().isSet(copy));
}

// Each handler row becomes its own test named after the member, so a handler that Assign drops
// shows up by name.
INSTANTIATE_TEST_SUITE_P(Events, WriterAssignHandlers, ::testing::ValuesIn(HandlerRows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
