// SPDX-License-Identifier: MIT
#include "zip/format/sfx_config.h"

#include <algorithm>

#include "zip/format/le.h"

namespace tarvex {

TSFXConfig::TSFXConfig() : Caption("Tarvex self-extracting archive") {}

// Bit 4 is set when the user may not change the overwrite mode. omPrompt sets neither 8 nor 16,
// which is how a reader tells it from the other two modes.
uint8_t TSFXConfig::Flags() const {
  uint8_t flags = 0;
  if (UserCanDisableCmdLine) flags |= sfxCanDisableCmdLine;
  if (UserCanChooseFiles) flags |= sfxCanChooseFiles;
  if (!UserCanChangeOverwrite) flags |= sfxCannotChangeOverwrite;
  if (OverwriteMode == omAlways) flags |= sfxOverwriteAlways;
  if (OverwriteMode == omNever) flags |= sfxOverwriteNever;
  if (AutoExtract) flags |= sfxAutoExtract;
  return flags;
}

void TSFXConfig::BuildConfigBlock() {
  auto shortText = [](const std::string& s) { return s.substr(0, kSfxMaxShortString); };
  const std::string caption = shortText(Caption), path = shortText(DefaultPath),
                    cmd = shortText(CmdLine), title = shortText(InfoTitle);
  const size_t fixed =
      kSfxHeaderSize + kSfxTrailerSize + caption.size() + path.size() + cmd.size() + title.size();
  // InfoText gets whatever room the other strings leave. For example, a 30-byte caption with the
  // other three short strings empty gives fixed = 10 + 2 + 30 = 42, so up to 65,493 bytes of
  // InfoText fit.
  const std::string info = InfoText.substr(0, kSfxMaxBlockSize - fixed);
  static_assert(kSfxHeaderSize + kSfxTrailerSize + 4 * kSfxMaxShortString < kSfxMaxBlockSize,
                "the one-byte strings alone always fit a block");

  std::vector<uint8_t> block(kSfxHeaderSize);
  block[0] = 'M';
  block[1] = 'P';
  block[2] = 'U';
  block[3] = Flags();
  block[4] = static_cast<uint8_t>(caption.size());
  block[5] = static_cast<uint8_t>(path.size());
  block[6] = static_cast<uint8_t>(cmd.size());
  PutU16(&block[7], static_cast<uint16_t>(info.size()));
  block[9] = static_cast<uint8_t>(title.size());
  // The strings follow the header in the same order as their length bytes at offsets 4 to 9, so
  // ParseConfigBlock can find each one from the running sum.
  for (const std::string* s : {&caption, &path, &cmd, &info, &title})
    block.insert(block.end(), s->begin(), s->end());
  const size_t total = block.size() + kSfxTrailerSize;
  block.resize(total);
  // The trailer counts the whole block, itself included. The truncation above keeps total within
  // 65,535, so the 16-bit cast cannot wrap.
  PutU16(&block[total - 2], static_cast<uint16_t>(total));
  ConfigBlock = std::move(block);
}

TsfxOverwriteMode TSFXOptions::OverwriteMode() const {
  // If both overwrite bits are set, the block reads as omAlways because that bit is tested first.
  if (Flags & sfxOverwriteAlways) return omAlways;
  if (Flags & sfxOverwriteNever) return omNever;
  return omPrompt;
}

bool ParseConfigBlock(const uint8_t* data, size_t end, TSFXOptions& options, size_t& start) {
  if (end < kSfxHeaderSize + kSfxTrailerSize) return false;
  const size_t total = GetU16(data + end - 2);
  // Checking total against end keeps b inside data before any header byte is read.
  if (total < kSfxHeaderSize + kSfxTrailerSize || total > end) return false;
  const uint8_t* b = data + end - total;
  if (b[0] != 'M' || b[1] != 'P' || b[2] != 'U') return false;
  const size_t lengths[5] = {b[4], b[5], b[6], GetU16(b + 7), b[9]};
  size_t sum = kSfxHeaderSize + kSfxTrailerSize;
  for (size_t n : lengths) sum += n;
  // The lengths must add up exactly to total, so no string can run into the trailer or past the
  // block.
  if (sum != total) return false;
  std::string* fields[5] = {&options.Caption, &options.DefaultPath, &options.CmdLine,
                            &options.InfoText, &options.InfoTitle};
  size_t at = kSfxHeaderSize;
  for (int i = 0; i < 5; ++i) {
    fields[i]->assign(reinterpret_cast<const char*>(b + at), lengths[i]);
    at += lengths[i];
  }
  options.Flags = b[3];
  start = end - total;
  return true;
}

}  // namespace tarvex
