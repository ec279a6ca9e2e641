// SPDX-License-Identifier: MIT
// Decoding speed of the legacy methods (shrink, reduce, implode) and of
// deflate for comparison: every entry of the archives given on the command
// line is tested in memory (decoded, CRC checked, nothing stored) repeatedly,
// and MB/s per method is printed.
// Usage: bench_legacy [-n REPEATS] ARCHIVE...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "zip/vodizora.h"

using namespace tarvex;

static const char* MethodName(int m) {
  switch (m) {
    case 0:
      return "stored";
    case 1:
      return "shrink";
    case 2:
    case 3:
    case 4:
    case 5:
      return "reduce";
    case 6:
      return "implode";
    case 8:
      return "deflate";
    default:
      return "other";
  }
}

int main(int argc, char** argv) {
  int repeats = 20;
  std::vector<std::string> archives;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-n" && i + 1 < argc)
      repeats = std::atoi(argv[++i]);
    else
      archives.push_back(a);
  }
  struct Tally {
    double seconds = 0;
    uint64_t bytes = 0;
    int failures = 0;
  };
  std::map<std::string, Tally> tally;
  for (const auto& name : archives) {
    for (int r = 0; r < repeats; ++r) {
      TVODIzOra zip;
      zip.SetZipName(name);
      zip.ReadDirectory();
      for (int i = 0; i < zip.EntryCount(); ++i) {
        if (zip.EntryName(i).empty()) continue;
        auto start = std::chrono::steady_clock::now();
        bool ok = zip.TestEntry(i);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        Tally& t = tally[MethodName(zip.Entry(i).CompressionMethod)];
        t.seconds += took.count();
        t.bytes += zip.EntrySize(i);
        t.failures += !ok;
      }
    }
  }
  std::printf("%-8s %12s %8s %9s\n", "method", "bytes", "seconds", "MB/s");
  for (const auto& [method, t] : tally)
    std::printf("%-8s %12llu %8.3f %9.1f%s\n", method.c_str(),
                static_cast<unsigned long long>(t.bytes), t.seconds,
                t.seconds > 0 ? t.bytes / t.seconds / 1e6 : 0.0, t.failures ? "  (failures!)" : "");
  return 0;
}
