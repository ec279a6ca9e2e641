// SPDX-License-Identifier: MIT
// bench_deflate [-LEVEL] [-r REPEAT] [-o DIR] FILE...
//
// Compresses each file with the writer's deflate encoder at one level
// (default 6) and prints, per file and in total, the input size, the
// compressed size, the ratio and the speed in MB/s (1 MB = 10^6 bytes,
// best of REPEAT runs, input read from memory). With -o the raw deflate
// output of each file is also written to DIR/<name>.deflate, so that it can
// be checked with another inflater.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zip/codec/deflate.h"

namespace {

// Holds the parsed command line: the deflate level, the timed runs per file, the optional folder
// for raw output, and the input paths in the order given.
struct TOptions {
  int level = 6;
  int repeat = 1;
  std::string outDir;
  std::vector<std::string> files;
};

bool ParseArgs(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A level flag is a dash followed by one or two digits whose value lies in
    // 1..kHighestDeflateLevel. Anything else starting with a dash, such as -0, -123 or a trailing
    // -r with no value, makes parsing fail.
    if (a.size() >= 2 && a.size() <= 3 && a[0] == '-' &&
        a.find_first_not_of("0123456789", 1) == std::string::npos && std::atoi(&a[1]) >= 1 &&
        std::atoi(&a[1]) <= tarvex::kHighestDeflateLevel) {
      o.level = std::atoi(&a[1]);
    } else if (a == "-r" && i + 1 < argc) {
      o.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "-o" && i + 1 < argc) {
      o.outDir = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else {
      o.files.push_back(a);
    }
  }
  // Giving no input files is also a usage error.
  return !o.files.empty();
}

std::string Slurp(const std::string& path) {
  // Reads the whole file as raw bytes, with no text-mode translation.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TRun {
  tarvex::TDeflateResult result;
  double seconds = 0;
  std::string output;
};

TRun CompressOnce(tarvex::TDeflateBuffers& buffers, int level, const std::string& data,
                  bool keepOutput) {
  TRun run;
  size_t pos = 0;
  tarvex::TDeflateIO io;
  // Hands deflate up to max bytes per call from the in-memory data; a return of 0 marks the end of
  // input.
  io.ReadInput = [&](uint8_t* dest, uint32_t max) {
    const size_t n = std::min<size_t>(max, data.size() - pos);
    std::memcpy(dest, data.data() + pos, n);
    pos += n;
    return static_cast<uint32_t>(n);
  };
  // Output is kept only when it will be written to disk, so the other runs skip the append cost.
  io.WriteOutput = [&](const uint8_t* p, uint32_t count) {
    if (keepOutput) run.output.append(reinterpret_cast<const char*>(p), count);
  };
  // Only the deflate call itself is timed; the file was read into memory before.
  const auto start = std::chrono::steady_clock::now();
  run.result = tarvex::deflate(buffers, level, io);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (!ParseArgs(argc, argv, o)) {
    std::fprintf(stderr, "usage: bench_deflate [-1..-12] [-r REPEAT] [-o DIR] FILE...\n");
    return 2;
  }
  tarvex::TDeflateBuffers buffers;
  uint64_t totalIn = 0, totalOut = 0;
  double totalSeconds = 0;
  std::printf("%-40s %12s %12s %7s %9s %s\n", "file", "size", "compressed", "ratio", "MB/s",
              "method");
  for (const std::string& path : o.files) {
    const std::string data = Slurp(path);
    TRun best;
    for (int r = 0; r < o.repeat; ++r) {
      TRun run = CompressOnce(buffers, o.level, data, !o.outDir.empty() && r == 0);
      // Only the first run keeps its output. When a later run is faster, that output is moved into
      // the new best, so the written file always holds the first run's bytes.
      if (r == 0 || run.seconds < best.seconds) {
        if (r > 0) run.output = std::move(best.output);
        best = std::move(run);
      }
    }
    if (!o.outDir.empty()) {
      std::ofstream(o.outDir + "/" + BaseName(path) + ".deflate", std::ios::binary) << best.output;
    }
    const uint64_t out = best.result.CompressedSize;
    totalIn += data.size();
    totalOut += out;
    totalSeconds += best.seconds;
    // Ratio is compressed size over input size as a percentage, 100% for an empty file. Speed is
    // input bytes per second over 10^6, so 50,000,000 bytes in 0.25 s reports 200.0.
    std::printf("%-40s %12zu %12llu %6.2f%% %9.1f %u\n", BaseName(path).c_str(), data.size(),
                static_cast<unsigned long long>(out),
                data.empty() ? 100.0 : 100.0 * static_cast<double>(out) / data.size(),
                best.seconds > 0 ? data.size() / best.seconds / 1e6 : 0.0,
                best.result.CompressionMethod);
  }
  // Total speed divides all input by the sum of each file's best time.
  std::printf("%-40s %12llu %12llu %6.2f%% %9.1f level %d\n", "TOTAL",
              static_cast<unsigned long long>(totalIn), static_cast<unsigned long long>(totalOut),
              totalIn ? 100.0 * static_cast<double>(totalOut) / totalIn : 100.0,
              totalSeconds > 0 ? totalIn / totalSeconds / 1e6 : 0.0, o.level);
  return 0;
}
