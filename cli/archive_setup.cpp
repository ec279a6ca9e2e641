// SPDX-License-Identifier: MIT
#include "cli/archive_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "base/format.h"
#include "base/stream.h"
#include "cli/commands.h"
#include "fsutil/pathutil.h"
#include "platform/charset.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "zip/format/zip_errors.h"

namespace tarvex::cli {

bool ParseIncompleteMode(const Options& opts, TIncompleteZipMode& mode, std::string& error) {
  auto value = opts.Value("--incomplete").value_or("multi");
  if (value == "multi")
    mode = izAssumeMulti;
  else if (value == "bad")
    mode = izAssumeBad;
  else if (value == "notzip")
    mode = izAssumeNotAZip;
  else {
    error = "--incomplete takes multi, bad or notzip";
    return false;
  }
  return true;
}

static bool StartsLikeArchive(const std::string& name) {
  uint8_t sig[4] = {};
  try {
    TFileStream f(name, fmOpenRead);
    f.Read(sig, 4);
  } catch (const Exception&) {
    return false;
  }
  return sig[0] == 'P' && sig[1] == 'K';
}

void OpenArchive(TVODIzOra& zip, const std::string& name, TIncompleteZipMode mode) {
  if (platform::DirectoryExists(name)) throw EFOpenError("Not a file: " + name);
  zip.SetZipName(name);
  zip.IncompleteZipMode = mode;
  // The reader asks again after an incomplete archive for as long as a
  // handler is installed (another disk may have been inserted); a terminal
  // has no disk to insert, so the second question ends the read.
  // A file that does not even start like an archive is no volume of a set.
  int asked = 0;
  zip.OnInCompleteZip = [&asked, &name](TVODIzOra&, TIncompleteZipMode& m) {
    if (++asked > 1) throw EBadZipFile("Incomplete Zip File");
    if (m == izAssumeMulti && !StartsLikeArchive(name)) m = izAssumeNotAZip;
  };
  try {
    zip.ReadDirectory();
  } catch (const EBadZipFile& e) {
    // A directory that cannot be read makes the file no archive for the
    // command, as for unzip: it finds nothing in it to list, test or extract.
    zip.OnInCompleteZip = nullptr;
    throw ENotAZipFile(e.Message());
  } catch (...) {
    zip.OnInCompleteZip = nullptr;
    throw;
  }
  zip.OnInCompleteZip = nullptr;
}

bool ApplyNameOptions(const Options& opts, TVODIzOra& zip, std::string& error) {
  if (auto charset = opts.Value("--charset")) {
    if (!platform::IsKnownCharset(*charset)) {
      error = "--charset takes one of";
      for (const std::string& name : platform::KnownCharsets()) error += " " + name;
      return false;
    }
    zip.Charset = *charset;
  }
  zip.IgnoreCase = opts.Has("--ignore-case");
  return true;
}

namespace {

// Appends text with its control characters in caret notation, and
// backslashes as slashes when asked. The C1 controls (U+0080 to U+009F,
// among them CSI, which terminals take as ESC [) are shown as <U+009B>, and
// a byte that is no part of a UTF-8 character (a name from a system of
// another encoding, kept as its bytes) as \xE9.
void AppendEscaped(std::string& out, std::string_view text, bool slashes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string bytes(text);
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    const long cp = platform::DecodeUtf8(bytes, i);
    if (cp < 0) {
      const auto byte = static_cast<unsigned char>(bytes[start]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else if (cp < 0x20 || cp == 0x7F) {
      out += '^';
      out += static_cast<char>(cp ^ 0x40);  // 0x1B -> '[', 0x7F -> '?'
    } else if (cp >= 0x80 && cp <= 0x9F) {
      out += "<U+00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
      out += '>';
    } else if (slashes && (cp == '\\' || cp == '/')) {
      out += cp == '\\' ? '/' : '\\';
    } else {
      out.append(bytes, start, i - start);
    }
  }
}

}  // namespace

std::string DisplayPath(const std::string& stored) {
  std::string out;
  AppendDisplayPath(out, stored);
  return out;
}

void AppendDisplayPath(std::string& out, std::string_view stored) {
  AppendEscaped(out, stored, true);
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text, false);
  return out;
}

void AppendLeft(std::string& out, const std::string& text, size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

void AppendRight(std::string& out, const std::string& text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
}

std::string SkipReasonText(const TVODIzOra& zip, TSkipReason reason) {
  static const char* kReasons[] = {"wrong password", "file exists", "cannot open", "cannot create"};
  return reason <= skCreateFailed ? kReasons[reason] : EscapeControls(zip.SkipDetail());
}

// YYYY-MM-DD hh:mm:ss; the digits are put in place directly for the dates
// a listing shows by the thousand, printf's rules serve the rest.
std::string FormatDate(TDateTime value) {
  TDateParts p = DecodeDateTime(value);
  const int fields[] = {p.month, p.day, p.hour, p.minute, p.second};
  const bool plain = p.year >= 0 && p.year <= 9999 &&
                     std::all_of(std::begin(fields), std::end(fields),
                                 [](int field) { return field >= 0 && field <= 99; });
  if (!plain)
    return Format("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
  std::string text = "0000-00-00 00:00:00";
  auto put = [&text](size_t at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10)
      text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  put(0, p.year, 4);
  put(5, p.month, 2);
  put(8, p.day, 2);
  put(11, p.hour, 2);
  put(14, p.minute, 2);
  put(17, p.second, 2);
  return text;
}

bool ApplyThreadOption(const Options& opts, TVODIzOra& zip, std::string& error) {
  auto threads = opts.Value("--threads");
  if (!threads) return true;
  char* end = nullptr;
  long value = std::strtol(threads->c_str(), &end, 10);
  if (threads->empty() || *end != '\0' || value < 1 || value > 64) {
    error = "--threads takes a number from 1 to 64";
    return false;
  }
  zip.SetThreads(static_cast<int>(value));
  return true;
}

// The engine opens a file of no bytes as an archive without entries, so
// that a new archive can start from one; there is nothing in it to read.
bool RefuseEmptyFile(TVODIzOra& zip, const std::string& name) {
  if (zip.ArchiveSize() != 0) return false;
  Error(name + ": empty file, not a zip archive");
  return true;
}

bool ReportDirectoryWarnings(const TVODIzOra& zip) {
  for (const std::string& note : zip.DirectoryNotes())
    std::fprintf(stderr, "warning: %s\n", EscapeControls(note).c_str());
  for (const std::string& warning : zip.DirectoryWarnings())
    std::fprintf(stderr, "warning: %s\n", EscapeControls(warning).c_str());
  return !zip.DirectoryWarnings().empty();
}

}  // namespace tarvex::cli
