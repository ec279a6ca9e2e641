// SPDX-License-Identifier: MIT
// bench_inflate [-LEVEL] [-r REPEAT] [-c] FILE...
//
// Compresses each file in memory with the writer's deflate encoder at one
// level (default 6), then decodes every stream with InflateEntry, REPEAT
// times (default 3), and prints the decoded MB/s of the best pass per
// corpus folder and in total (1 MB = 10^6 bytes). The output stage only counts the
// bytes, or with -c also runs the CRC-32 over them as extraction does; the
// input stage hands over 32 KiB pieces from memory. Every pass checks that
// the decoded size equals the file's size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zip/codec/deflate.h"
#include "zip/codec/inflate.h"
#include "zip/format/crc32.h"
#include "zip/read/extract_state.h"

namespace {

struct TOptions {
  int level = 6;
  int repeat = 3;
  bool crc = false;
  std::vector<std::string> files;
};

bool ParseArgs(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() == 2 && a[0] == '-' && a[1] >= '1' && a[1] <= '9') {
      o.level = a[1] - '0';
    } else if (a == "-r" && i + 1 < argc) {
      o.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "-c") {
      o.crc = true;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else {
      o.files.push_back(a);
    }
  }
  return !o.files.empty();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Compress(tarvex::TDeflateBuffers& buffers, int level, const std::string& data) {
  std::string out;
  size_t pos = 0;
  tarvex::TDeflateIO io;
  io.ReadInput = [&](uint8_t* dest, uint32_t max) {
    const size_t n = std::min<size_t>(max, data.size() - pos);
    std::memcpy(dest, data.data() + pos, n);
    pos += n;
    return static_cast<uint32_t>(n);
  };
  io.WriteOutput = [&](const uint8_t* p, uint32_t count) {
    out.append(reinterpret_cast<const char*>(p), count);
  };
  tarvex::TDeflateResult r = tarvex::deflate(buffers, level, io);
  if (r.CompressionMethod != 8) return {};  // stored: nothing to inflate
  return out;
}

struct TStream {
  std::string group;
  std::string compressed;
  uint64_t size = 0;
};

// Decodes one stream through a run's state; returns the decoded size.
uint64_t InflateOnce(tarvex::ExtractionState& state, const TStream& s, bool crc) {
  size_t offset = 0;
  uint64_t total = 0;
  uint32_t sum = 0xFFFFFFFFu;
  state.ReadPiece = [&](uint8_t* dst, int max) {
    std::memcpy(dst, s.compressed.data() + offset, static_cast<size_t>(max));
    offset += static_cast<size_t>(max);
    return max;
  };
  state.Sink = [&](const uint8_t* data, int count) {
    total += static_cast<uint64_t>(count);
    if (crc) sum = tarvex::UpdateCrc32(sum, data, static_cast<size_t>(count));
  };
  state.StartEntry(static_cast<int64_t>(s.compressed.size()), s.size);
  tarvex::InflateEntry(state);
  return total + (sum == 0x12345678u ? 1 : 0);  // keeps the CRC from being optimized away
}

// The corpus folder a file belongs to (the name after ".../corpus/"), or
// the file's own folder.
std::string GroupOf(const std::string& path) {
  const size_t at = path.find("/corpus/");
  const size_t from = at == std::string::npos ? path.find_last_of('/', path.size()) : at + 8;
  if (at == std::string::npos) return from == std::string::npos ? "." : path.substr(0, from);
  const size_t end = path.find('/', from);
  return end == std::string::npos ? "." : path.substr(from, end - from);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (!ParseArgs(argc, argv, o)) {
    std::fprintf(stderr, "usage: bench_inflate [-1..-9] [-r REPEAT] [-c] FILE...\n");
    return 2;
  }
  tarvex::TDeflateBuffers buffers;
  std::vector<TStream> streams;
  for (const std::string& path : o.files) {
    std::string data = Slurp(path);
    TStream s{GroupOf(path), Compress(buffers, o.level, data), data.size()};
    if (!s.compressed.empty()) streams.push_back(std::move(s));
  }

  struct TGroup {
    uint64_t bytes = 0;
    uint64_t compressed = 0;
    double best = 0;
  };
  std::map<std::string, TGroup> groups;
  tarvex::ExtractionState state;
  for (int r = 0; r < o.repeat; ++r) {
    std::map<std::string, double> seconds;
    for (const TStream& s : streams) {
      const auto start = std::chrono::steady_clock::now();
      const uint64_t got = InflateOnce(state, s, o.crc);
      seconds[s.group] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (got != s.size) {
        std::fprintf(stderr, "decoded %llu bytes instead of %llu\n",
                     static_cast<unsigned long long>(got), static_cast<unsigned long long>(s.size));
        return 1;
      }
      if (r == 0) {
        groups[s.group].bytes += s.size;
        groups[s.group].compressed += s.compressed.size();
      }
    }
    for (auto& [name, sec] : seconds)
      if (r == 0 || sec < groups[name].best) groups[name].best = sec;
  }

  std::printf("%-12s %12s %12s %9s\n", "group", "bytes", "compressed", "MB/s");
  uint64_t totalBytes = 0;
  double totalSeconds = 0;
  for (const auto& [name, g] : groups) {
    std::printf("%-12s %12llu %12llu %9.1f\n", name.c_str(),
                static_cast<unsigned long long>(g.bytes),
                static_cast<unsigned long long>(g.compressed), g.bytes / g.best / 1e6);
    totalBytes += g.bytes;
    totalSeconds += g.best;
  }
  std::printf("%-12s %12llu %12s %9.1f level %d%s\n", "TOTAL",
              static_cast<unsigned long long>(totalBytes), "", totalBytes / totalSeconds / 1e6,
              o.level, o.crc ? " with CRC-32" : "");
  return 0;
}
