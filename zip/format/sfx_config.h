// SPDX-License-Identifier: MIT
// TSFXConfig: the options of the self-extractor stub and their serialised
// form, the configuration block that sits between the stub's own bytes and
// the archive in a self-extracting executable.
//
// Block layout (little-endian, no padding, strings without terminators):
//   0  "MPU"            signature
//   3  flags            1 user may disable the command line, 2 user may
//                       choose files, 4 user may NOT change the overwrite
//                       mode, 8 overwrite always, 16 overwrite never,
//                       64 extract automatically
//   4  len Caption      one byte
//   5  len DefaultPath  one byte
//   6  len CmdLine      one byte
//   7  len InfoText     two bytes
//   9  len InfoTitle    one byte
//   10 the five strings in that order
//   .. total block length, two bytes, so a reader coming from the end of the
//      block can find its start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

enum TsfxOverwriteMode : uint8_t { omPrompt = 0, omAlways, omNever };

constexpr uint8_t sfxCanDisableCmdLine = 1;
constexpr uint8_t sfxCanChooseFiles = 2;
constexpr uint8_t sfxCannotChangeOverwrite = 4;
constexpr uint8_t sfxOverwriteAlways = 8;
constexpr uint8_t sfxOverwriteNever = 16;
constexpr uint8_t sfxAutoExtract = 64;

constexpr size_t kSfxHeaderSize = 10;
constexpr size_t kSfxTrailerSize = 2;
constexpr size_t kSfxMaxShortString = 255;
constexpr size_t kSfxMaxBlockSize = 65535;

class TSFXConfig {
 public:
  TSFXConfig();

  bool UserCanDisableCmdLine = false;
  bool UserCanChooseFiles = false;
  bool UserCanChangeOverwrite = false;
  bool AutoExtract = false;
  TsfxOverwriteMode OverwriteMode = omAlways;
  std::string Caption;
  std::string DefaultPath;
  std::string CmdLine;
  std::string InfoText;
  std::string InfoTitle;

  // Rebuilds ConfigBlock from the properties above. Strings that do not fit
  // their length fields are truncated rather than stored with a wrapped
  // length (which would make the stub read the wrong bytes): the one-byte
  // strings to 255 bytes, InfoText so that the block stays within 65,535.
  void BuildConfigBlock();

  std::vector<uint8_t> ConfigBlock;
  uint16_t ConfigBlockSize() const { return static_cast<uint16_t>(ConfigBlock.size()); }

 private:
  uint8_t Flags() const;
};

// A configuration block read back, as the stub needs it.
struct TSFXOptions {
  uint8_t Flags = 0;
  std::string Caption;
  std::string DefaultPath;
  std::string CmdLine;
  std::string InfoText;
  std::string InfoTitle;

  TsfxOverwriteMode OverwriteMode() const;
  bool AutoExtract() const { return (Flags & sfxAutoExtract) != 0; }
};

// Parses the block that ends at `end` in data (end is one past its last
// byte). False when no well-formed block ends there: wrong signature, a
// length field that points outside data, or string lengths that do not add
// up to the stored total.
bool ParseConfigBlock(const uint8_t* data, size_t end, TSFXOptions& options, size_t& start);

}  // namespace tarvex
