// SPDX-License-Identifier: MIT
#include "platform/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/codepage.h"

namespace tarvex::platform {
namespace {

// User spelling -> iconv name. Windows calls Shift_JIS and GBK by their code
// page numbers, so those are accepted too.
const std::vector<std::pair<std::string, std::string>>& CharsetTable() {
  // Keys are lowercase so IconvName can match a lowered copy of the user's spelling; aliases such
  // as sjis, cp936 and ibm437 are accepted here though KnownCharsets does not offer them.
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"cp437", "CP437"},   {"cp850", "CP850"},   {"cp852", "CP852"},   {"cp866", "CP866"},
      {"cp1250", "CP1250"}, {"cp1251", "CP1251"}, {"cp1252", "CP1252"}, {"shift_jis", "CP932"},
      {"cp932", "CP932"},   {"sjis", "CP932"},    {"gbk", "GBK"},       {"cp936", "GBK"},
      {"big5", "BIG5"},     {"cp950", "BIG5"},    {"euc-kr", "EUC-KR"}, {"cp949", "EUC-KR"},
      {"koi8-r", "KOI8-R"}, {"ibm437", "CP437"}};
  return table;
}

// Lowers ASCII letters only, without the locale: 'A' (65) plus 32 is 'a' (97), and every other
// byte, including those above 0x7F, passes unchanged.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

// The pointer refers into the static table, so it stays valid for the whole run; an unknown name
// gives null.
const std::string* IconvName(const std::string& charset) {
  const std::string key = Lower(charset);
  for (const auto& [name, iconvName] : CharsetTable())
    if (name == key) return &iconvName;
  return nullptr;
}

// iconv descriptor that is closed whatever happens.
class Converter {
 public:
  // iconv_open takes the target first, so this converts from the named code page to UTF-8; failure
  // yields (iconv_t)-1, which ok() tests.
  explicit Converter(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::optional<std::string> Run(const std::string& bytes) {
    std::string in = bytes;
    // Every supported code page needs at most 4 UTF-8 bytes per input byte.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    // Any failure of the first call, such as an invalid or truncated sequence, gives nothing; the
    // second call, with no input, writes what a stateful encoding needs to return to its initial
    // state.
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return {};
    if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - dstLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

const std::vector<std::string>& KnownCharsets() {
  static const std::vector<std::string> names = {"cp437",  "cp850",  "cp852",  "cp866",
                                                 "cp1250", "cp1251", "cp1252", "shift_jis",
                                                 "gbk",    "big5",   "euc-kr", "koi8-r"};
  return names;
}

bool IsKnownCharset(const std::string& name) {
  return name.empty() || IconvName(name) != nullptr;
}

std::optional<std::string> LegacyToUtf8(const std::string& bytes, const std::string& charset) {
  const std::string* iconvName = charset.empty() ? nullptr : IconvName(charset);
  // A charset naming code page 437 also takes the table, so that case never depends on iconv.
  if (charset.empty() || (iconvName && *iconvName == "CP437")) return OemToChar(bytes);
  if (!iconvName) return {};
  Converter converter(*iconvName);
  if (!converter.ok()) return {};
  return converter.Run(bytes);
}

}  // namespace tarvex::platform
