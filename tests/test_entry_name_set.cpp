// SPDX-License-Identifier: MIT
// The writer's set of entry names, which refuses a second entry of a name.
// It is an open table that fills to three slots in four and wraps around its
// end, so the faults it can have are a name lost or found twice at a growth,
// a probe that runs off the end, and a table that never grows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zip/write/entry_name_set.h"

namespace tarvex {
namespace {

std::vector<std::unique_ptr<TZipHeaderInfo>> Entries(const std::string& prefix, int count) {
  std::vector<std::unique_ptr<TZipHeaderInfo>> entries;
  for (int i = 0; i < count; ++i) {
    entries.push_back(std::make_unique<TZipHeaderInfo>());
    entries.back()->SetFullName(prefix + std::to_string(i) + ".txt");
  }
  return entries;
}

struct SetCase {
  const char* name;
  size_t reserve;  // 0: none
  int count;
};

class EntryNameSetFill : public ::testing::TestWithParam<SetCase> {};

// Every name added is found, every other name is not, and a second entry of
// a name already there is not added in its place.
TEST_P(EntryNameSetFill, NamesAddedAreFoundAndNoOthers) {
  const SetCase& c = GetParam();
  TEntryNameSet set;
  if (c.reserve) set.Reserve(c.reserve);
  const auto entries = Entries("dir\\f", c.count);
  for (const auto& e : entries) set.Add(e.get());
  for (const auto& e : entries) EXPECT_TRUE(set.Contains(*e)) << e->FullName();
  for (const auto& e : Entries("dir\\g", c.count)) EXPECT_FALSE(set.Contains(*e)) << e->FullName();
  for (const auto& e : Entries("DIR\\f", 3)) EXPECT_FALSE(set.Contains(*e)) << "case differs";
  const auto again = Entries("dir\\f", c.count);
  for (const auto& e : again) set.Add(e.get());
  for (const auto& e : entries) EXPECT_TRUE(set.Contains(*e));
}

const SetCase kSetCases[] = {
    {"empty", 0, 0},
    {"one", 0, 1},
    {"exactly_the_first_table", 0, 12},
    {"one_past_the_first_table", 0, 13},
    {"many_grown_step_by_step", 0, 5000},
    {"reserved_exactly", 5000, 5000},
    {"reserved_short", 1000, 5000},
    {"reserved_at_the_65536_boundary", 65537, 65537},
};

INSTANTIATE_TEST_SUITE_P(Sizes, EntryNameSetFill, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntryNameSet, EmptySetContainsNothing) {
  TEntryNameSet set;
  TZipHeaderInfo e;
  e.SetFullName("a.txt");
  EXPECT_FALSE(set.Contains(e));
}

}  // namespace
}  // namespace tarvex
