// SPDX-License-Identifier: MIT
#include "tests/support/zipfile_entries.h"

#include <sstream>

#include "tests/support/tempdir.h"

namespace tarvex::testing {

namespace {

// One entry a line, its fields separated by tabs, the name in hex behind
// an x so that any name survives, the empty one too.
constexpr const char* kScript = R"PY(
import hashlib, struct, sys, zipfile
path = sys.argv[1]
raw = open(path, 'rb').read()
for i in zipfile.ZipFile(path).infolist():
    h = raw[i.header_offset:i.header_offset + 30]
    flags = struct.unpack('<H', h[6:8])[0]
    n, m = struct.unpack('<HH', h[26:30])
    start = i.header_offset + 30 + n + m
    data = raw[start:start + i.compress_size]
    print('\t'.join(map(str, ('x' + i.filename.encode().hex(), i.header_offset, start,
                              start + i.compress_size, flags, i.flag_bits, i.compress_type,
                              i.CRC, i.compress_size, i.file_size,
                              '-'.join(map(str, i.date_time)), hashlib.sha1(data).hexdigest()))))
)PY";

std::string FromHex(const std::string& hex) {
  std::string text;
  // Two hex digits per byte, so "6162" gives "ab"; a trailing odd digit is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

ZipfileEntry ParseLine(const std::string& line) {
  std::istringstream in(line);
  ZipfileEntry e;
  std::string hexName;
  in >> hexName >> e.headerOffset >> e.dataStart >> e.dataEnd >> e.localFlags >> e.centralFlags >>
      e.method >> e.crc >> e.compressedSize >> e.size >> e.dateTime >> e.digest;
  // substr(1) drops the leading x before decoding.
  e.name = FromHex(hexName.substr(1));
  return e;
}

}  // namespace

std::vector<ZipfileEntry> ZipfileEntries(const std::string& archive, int* status) {
  // result starts at -1, so a failed popen, which leaves it untouched, also yields an empty list.
  int result = -1;
  std::istringstream out(
      Capture("python3 -c " + Quote(kScript) + " " + Quote(archive) + " 2>/dev/null", &result));
  if (status) *status = result;
  std::vector<ZipfileEntry> entries;
  if (result != 0) return entries;
  for (std::string line; std::getline(out, line);)
    if (!line.empty()) entries.push_back(ParseLine(line));
  return entries;
}

}  // namespace tarvex::testing
