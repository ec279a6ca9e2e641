// SPDX-License-Identifier: MIT
// The codec seam: every compression method the engine knows sits in one
// table, found by its method number. The extraction driver asks the table for
// a method's decoder and the zip driver for its encoder, so neither grows a
// branch per method. A method that is named but has no decoder (tokenizing,
// for one) is reported by name instead of being tried.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvex {

struct TDecodeStream;

// What a decoder may need to know about its entry.
struct TDecodeParams {
  uint16_t method = 0;
  uint16_t flags = 0;             // the entry's general purpose flags
  uint64_t compressedSize = 0;    // bytes of compressed data (no encryption overhead)
  uint64_t uncompressedSize = 0;  // the declared size: no decoder writes past it
};

// Decodes the whole entry: compressed bytes come from the state's input stage
// (ReadPiece or NextInputByte), decoded bytes leave through its output stage.
// Damaged data ends decoding quietly: the driver's size and CRC checks report
// it. Exceptions of the stages (cancel, a size overrun, a write error) pass.
using TDecodeFunction = void (*)(TDecodeStream& state, const TDecodeParams& params);

struct TMethodInfo {
  uint16_t number;
  const char* name;        // as a listing shows it
  TDecodeFunction decode;  // null: known by name, not supported
};

// The method's entry, or null for a number the engine has never heard of.
const TMethodInfo* FindMethod(uint16_t method);
// True when entries of the method can be extracted.
bool CanDecode(uint16_t method);
// "PPMd", "bzip2", ...; "method N" for an unknown number.
std::string MethodName(uint16_t method);
// The text for an entry that cannot be extracted:
// "unsupported compression method 98 (PPMd)".
std::string UnsupportedMethodText(uint16_t method);

// The methods the writer can produce besides its own deflate.
enum class TWriteMethod : uint8_t { Store, Deflate, Bzip2, Lzma, Xz, Zstd, Ppmd };
uint16_t MethodNumber(TWriteMethod method);
// Parses "store", "deflate", "bzip2", "lzma", "xz", "zstd" or "ppmd".
bool ParseWriteMethod(const std::string& text, TWriteMethod& method);

// A streaming compressor of one of the library methods (bzip2, LZMA, xz,
// Zstandard). Compressed bytes leave through the output function given at
// creation, in pieces, as they become ready.
class TEncoder {
 public:
  using TOutput = std::function<void(const uint8_t* data, size_t count)>;
  virtual ~TEncoder() = default;
  virtual void Write(const uint8_t* data, size_t count) = 0;
  // Flushes the end of the stream; call once after the last Write.
  virtual void Finish() = 0;
  // General purpose flag bits the method asks for (LZMA: its end marker).
  virtual uint16_t FlagBits() const { return 0; }
};

// An encoder for a library method at a level of 1..9 (0 counts as 1), mapped
// onto the library's own scale; null for store and deflate, which the writer
// does itself.
std::unique_ptr<TEncoder> MakeEncoder(TWriteMethod method, int level, TEncoder::TOutput output,
                                      uint64_t inputSize = 0);

}  // namespace tarvex
