// SPDX-License-Identifier: MIT
// PPMd variant I, revision 1: the decoder and encoder of zip's compression
// method 98, over plain buffers.
//
// The compressed data of an entry starts with a 2-byte header (little
// endian): bits 0..3 hold the model order - 1, bits 4..11 the memory size
// in MB - 1, bits 12..15 the restoration method (0: restart, 1: cut off).
// The range coder's bytes follow; the stream ends with an end mark (an
// escape from the order-0 context) and the coder's last four bytes.
//
// Memory: the decoder allocates the model's whole block, so the memory
// size is checked before anything is allocated; the header cannot name
// more than 256 MB, the most 7-Zip offers, and a caller may set a lower
// limit (the fuzz target does). The block's pages are only touched as the
// model grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zip/codec/ppmd_model.h"

namespace tarvex {

constexpr uint32_t kPpmdMaxMemoryMB = 256;
constexpr size_t kPpmdHeaderSize = 2;

struct TPpmdParams {
  unsigned order = 6;      // kPpmdMinOrder..kPpmdMaxOrder
  uint32_t memoryMB = 16;  // 1..kPpmdMaxMemoryMB
  unsigned restore = kPpmdRestart;
};

enum class TPpmdResult {
  kMore,           // more input, or more room for output, is needed
  kEnd,            // the end mark was decoded
  kBadParams,      // order, memory size or restoration method out of range
  kTooMuchMemory,  // the memory size is above the caller's limit
  kNoMemory,       // the system refused the model's memory
  kDamaged,        // the data cannot come from a PPMd encoder
  kTruncated,      // the data ends in the middle of the stream
};

// The parameters of compression levels 1..9 (0 counts as 1), as 7-Zip
// chooses them for zip: order 3 + level, 2^(level - 1) MB of memory, and
// cut-off restoration from level 7 on. A known input size (inputSize > 0)
// lowers the memory, as 7-Zip does, to the smallest power of two in MB that
// is at least 16 times the input: more would never be used.
TPpmdParams PpmdParamsForLevel(int level, uint64_t inputSize = 0);
// Why the parameters are refused ("" when they are fine).
std::string PpmdParamsProblem(const TPpmdParams& params, uint32_t maxMemoryMB);
// The header's fields, and the header for the given parameters.
TPpmdParams ParsePpmdHeader(const uint8_t header[kPpmdHeaderSize]);
void MakePpmdHeader(const TPpmdParams& params, uint8_t header[kPpmdHeaderSize]);

class TPpmdDecoder {
 public:
  // maxMemoryMB: streams that need more are refused (kTooMuchMemory).
  explicit TPpmdDecoder(uint32_t maxMemoryMB = kPpmdMaxMemoryMB);
  ~TPpmdDecoder();
  TPpmdDecoder(const TPpmdDecoder&) = delete;
  TPpmdDecoder& operator=(const TPpmdDecoder&) = delete;

  // Decodes a stream without the 2-byte header, made with params. Without
  // this call, Step reads the header first.
  TPpmdResult StartRaw(const TPpmdParams& params);
  // Decodes from in[0..inLeft) into out[0..outLeft), advancing the pointers
  // and lowering the counts by what was used; inputEnded says that nothing
  // follows the input given. Returns kMore while the stream goes on; every
  // other result is final. Bytes after the end mark stay in the input as
  // far as they came with the last call; BytesAfterEnd counts the others.
  TPpmdResult Step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft,
                   bool inputEnded);
  // The stream's parameters, once its header is read (or StartRaw took them).
  const TPpmdParams& Params() const { return params_; }
  // Bytes given in earlier calls that lie after the end mark.
  size_t BytesAfterEnd() const { return bytesAfterEnd_; }
  // The clear text of the last result that was not kMore or kEnd.
  const std::string& Problem() const { return problem_; }

 private:
  class TStage;
  TPpmdResult Fail(TPpmdResult result, std::string text);
  TPpmdResult Begin(const TPpmdParams& params);
  bool TopUp(const uint8_t*& in, size_t& inLeft, bool inputEnded);
  TPpmdResult DecodeInto(uint8_t*& out, size_t& outLeft);

  uint32_t maxMemoryMB_;
  std::unique_ptr<TStage> stage_;
  std::unique_ptr<TPpmdModel> model_;
  std::unique_ptr<TPpmdRangeDecoder> rc_;
  uint8_t header_[kPpmdHeaderSize] = {};
  size_t headerBytes_ = 0;
  bool started_ = false;  // the coder has its first four bytes
  TPpmdParams params_;
  size_t fromThisCall_ = 0;
  size_t bytesAfterEnd_ = 0;
  TPpmdResult final_ = TPpmdResult::kMore;
  std::string problem_;
};

class TPpmdEncoder {
 public:
  TPpmdEncoder();
  ~TPpmdEncoder();
  TPpmdEncoder(const TPpmdEncoder&) = delete;
  TPpmdEncoder& operator=(const TPpmdEncoder&) = delete;

  // Checks and allocates; withHeader puts the 2-byte header in front of the
  // first output. Returns kMore when ready.
  TPpmdResult Start(const TPpmdParams& params, bool withHeader);
  // Appends the compressed bytes that the input settles to out.
  void Encode(const uint8_t* data, size_t count, std::vector<uint8_t>& out);
  // Codes the end mark and the coder's last bytes.
  void Finish(std::vector<uint8_t>& out);
  const std::string& Problem() const { return problem_; }

 private:
  void Drain(std::vector<uint8_t>& out);

  std::unique_ptr<TPpmdModel> model_;
  std::vector<uint8_t> buffer_;  // the coder's output (and the header) not yet handed out
  std::unique_ptr<TPpmdRangeEncoder> rc_;
  std::string problem_;
};

}  // namespace tarvex
