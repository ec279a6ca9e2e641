// SPDX-License-Identifier: MIT
#include "cli/list_formats.h"

#include <cstdio>
#include <ctime>

#include "base/format.h"
#include "cli/archive_setup.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "zip/codec/codec.h"

namespace tarvex::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The engine keeps '\' between directories and '/' for a backslash that is
// part of a name; records show the name as stored, '/' between directories.
std::string StoredPath(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = c == '\\' ? '/' : c == '/' ? '\\' : c;
  return out;
}

// The entry's modification time in UTC: the exact one of the extra fields,
// else the DOS time, which is local time.
int64_t EntryUnixTime(const TZipHeaderInfo& e) {
  return e.ModTime ? *e.ModTime : platform::DosToUnixTime(e.DosDateTime);
}

struct Record {
  std::string name, method, crc, time, mode, comment;
  uint64_t size = 0, packed = 0;
  bool encrypted = false;
};

Record RecordOf(TVODIzOra& zip, int i) {
  const TZipHeaderInfo& e = zip.Entry(i);
  const TEntryCoding coding = zip.EntryCoding(i);
  Record r;
  r.name = StoredPath(e.FullNameView());
  r.method = MethodName(coding.method);
  r.crc = Format("%08x", e.CRC32);
  r.time = IsoTimeUtc(EntryUnixTime(e));
  r.mode = AttributesText(e);
  r.comment = e.HasComment() ? zip.EntryCommentText(i) : std::string();
  r.size = zip.EntrySize(i);
  r.packed = zip.EntryCompressedSize(i);
  r.encrypted = e.IsEncrypted();
  return r;
}

void PrintTsv(const Record& r) {
  std::string line = TsvField(r.name);
  for (const std::string& field :
       {std::to_string(r.size), std::to_string(r.packed), r.method, r.crc, r.time, r.mode,
        std::string(r.encrypted ? "yes" : "no"), TsvField(r.comment)})
    line += '\t' + field;
  line += '\n';
  PrintLine(line);
}

void PrintJson(const Record& r, bool first) {
  std::string line = first ? "  {" : ",\n  {";
  line += "\"name\": " + JsonString(r.name);
  line += ", \"size\": " + std::to_string(r.size);
  line += ", \"packed_size\": " + std::to_string(r.packed);
  line += ", \"method\": " + JsonString(r.method);
  line += ", \"crc32\": \"" + r.crc + "\"";
  line += ", \"time\": \"" + r.time + "\"";
  line += ", \"mode\": " + JsonString(r.mode);
  line += std::string(", \"encrypted\": ") + (r.encrypted ? "true" : "false");
  line += ", \"comment\": " + JsonString(r.comment) + "}";
  PrintLine(line);
}

}  // namespace

bool ParseListFormat(const std::string& text, ListFormat& format) {
  if (text == "tsv")
    format = ListFormat::Tsv;
  else if (text == "json")
    format = ListFormat::Json;
  else
    return false;
  return true;
}

void PrintEntryRecords(TVODIzOra& zip, const TEntryChoice& choice, ListFormat format, bool header) {
  if (format == ListFormat::Tsv && header)
    PrintLine("name\tsize\tpacked_size\tmethod\tcrc32\ttime\tmode\tencrypted\tcomment\n");
  if (format == ListFormat::Json) PrintLine("[\n");
  bool first = true;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    if (!choice.chosen[static_cast<size_t>(i)]) continue;
    if (format == ListFormat::Names)
      PrintLine(DisplayPath(zip.Entry(i).FullName()) + '\n');
    else if (format == ListFormat::Tsv)
      PrintTsv(RecordOf(zip, i));
    else
      PrintJson(RecordOf(zip, i), first);
    first = false;
  }
  if (format == ListFormat::Json) PrintLine(first ? "]\n" : "\n]\n");
}

std::string AttributesText(const TZipHeaderInfo& e) {
  uint32_t mode = e.ExternalAttributes >> 16;
  if ((e.VersionMadeBy >> 8) == 3 && mode != 0) {
    std::string text = (mode & 0170000) == 0040000 ? "d" : (mode & 0170000) == 0120000 ? "l" : "-";
    const char* kBits = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) text += (mode & (0400 >> i)) ? kBits[i] : '-';
    return text;
  }
  std::string text;
  const char* kLetters = "rhsvda";
  for (int i = 0; i < 6; ++i)
    if (i != 3) text += (e.ExternalAttributes & (1u << i)) ? kLetters[i] : '-';
  return text;
}

// JSON allows every character but '"', '\\' and C0 controls raw; DEL and the
// C1 controls are escaped too, so that the text is safe on a terminal. A
// byte that is no part of a UTF-8 character (a name kept as the bytes of
// another encoding) has no character in JSON: it is written as the lone
// surrogate U+DC00 + byte, as Python's "surrogateescape" reads and writes
// such bytes, so that os.fsencode(name) gives the stored bytes back.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  const std::string bytes(text);
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    const long cp = platform::DecodeUtf8(bytes, i);
    const auto b = static_cast<unsigned char>(bytes[start]);
    if (cp < 0) {
      out += "\\udc";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else {
      out.append(bytes, start, i - start);
    }
  }
  return out + '"';
}

// Backslash, tab, newline and carriage return as \\, \t, \n, \r; other
// control bytes, and bytes that are no part of a UTF-8 character, as \xHH.
std::string TsvField(std::string_view text) {
  std::string out;
  const std::string bytes(text);
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    const long cp = platform::DecodeUtf8(bytes, i);
    const auto b = static_cast<unsigned char>(bytes[start]);
    if (cp == '\\')
      out += "\\\\";
    else if (cp == '\t')
      out += "\\t";
    else if (cp == '\n')
      out += "\\n";
    else if (cp == '\r')
      out += "\\r";
    else if (cp < 0x20 || cp == 0x7F)
      out += std::string("\\x") + kHex[b >> 4] + kHex[b & 0xF];
    else
      out.append(bytes, start, i - start);
  }
  return out;
}

std::string IsoTimeUtc(int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (!gmtime_r(&t, &tm)) return "1970-01-01T00:00:00Z";
  return Format("%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace tarvex::cli
