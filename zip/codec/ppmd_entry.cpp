// SPDX-License-Identifier: MIT
// PPMd (method 98) behind the codec seam (see ppmd_entry.h).
#include "zip/codec/ppmd_entry.h"

#include <vector>

#include "zip/codec/ppmd.h"
#include "zip/codec/stream_pump.h"
#include "zip/format/zip_errors.h"

namespace tarvex {
namespace {

// The problem an entry's extraction reports for each way PPMd data fails.
const char* ProblemOf(TPpmdResult result, const TPpmdParams& params) {
  // Turns the decoder's final result into the problem text. DecodePpmd never passes kMore or kEnd
  // here, and any result not named falls to the damaged-data text.
  switch (result) {
    case TPpmdResult::kBadParams:
      // kBadParams stands for two header faults: an order below kPpmdMinOrder, or, failing that,
      // the restoration method.
      return params.order < kPpmdMinOrder
                 ? "PPMd model order 1 is not valid"
                 : "unsupported PPMd restoration method (0, restart, and 1, cut off, exist)";
    case TPpmdResult::kTooMuchMemory:
      return "PPMd memory size above the limit";
    case TPpmdResult::kNoMemory:
      return "not enough memory for the PPMd model";
    case TPpmdResult::kTruncated:
      return "unexpected end of data";
    default:
      return "compressed data is damaged";
  }
}

// Adapts TPpmdDecoder to the pump's Step interface and counts the bytes it produced, so that a
// stream without an end mark can be told from a cut-off one.
class TPpmdStream final : public TStreamDecoder {
 public:
  explicit TPpmdStream(uint64_t declaredSize) : declaredSize_(declaredSize) {}

  TStepResult Step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft,
                   bool inputEnded) override {
    // out advances as the decoder writes, so out - start is this step's output.
    uint8_t* const start = out;
    result_ = decoder_.Step(in, inLeft, out, outLeft, inputEnded);
    produced_ += static_cast<uint64_t>(out - start);
    switch (result_) {
      case TPpmdResult::kMore:
        return TStepResult::More;
      case TPpmdResult::kEnd:
        return TStepResult::End;
      case TPpmdResult::kTruncated:
        // A stream without an end mark ends with the entry's last byte:
        // decoding one more symbol then runs past the data.
        if (produced_ >= declaredSize_ && inLeft == 0) {
          // result_ is rewritten so that DecodePpmd sees a normal end and reports nothing.
          result_ = TPpmdResult::kEnd;
          return TStepResult::End;
        }
        return TStepResult::Error;
      default:
        return TStepResult::Error;
    }
  }
  TPpmdResult Result() const { return result_; }
  size_t BytesAfterEnd() const { return decoder_.BytesAfterEnd(); }
  const TPpmdParams& Params() const { return decoder_.Params(); }

 private:
  TPpmdDecoder decoder_;
  uint64_t declaredSize_;
  uint64_t produced_ = 0;
  TPpmdResult result_ = TPpmdResult::kMore;
};

class TPpmdEntryEncoder final : public TEncoder {
 public:
  TPpmdEntryEncoder(int level, uint64_t inputSize, TOutput output) : output_(std::move(output)) {
    // Anything but kMore from Start means the encoder is not ready, so construction fails with its
    // problem text.
    if (encoder_.Start(PpmdParamsForLevel(level, inputSize), true) != TPpmdResult::kMore)
      throw EFatalUnzipError("compression failed: " + encoder_.Problem());
  }
  void Write(const uint8_t* data, size_t count) override {
    // Cleared first so that only this call's bytes reach output_; empty output is not passed on.
    buffer_.clear();
    encoder_.Encode(data, count, buffer_);
    if (!buffer_.empty()) output_(buffer_.data(), buffer_.size());
  }
  void Finish() override {
    buffer_.clear();
    encoder_.Finish(buffer_);
    // Unlike Write, this passes the buffer on even when it is empty.
    output_(buffer_.data(), buffer_.size());
  }

 private:
  TOutput output_;
  TPpmdEncoder encoder_;
  std::vector<uint8_t> buffer_;
};

}  // namespace

void DecodePpmd(TDecodeStream& state, const TDecodeParams& params) {
  TPpmdStream stream(params.uncompressedSize);
  RunStreamDecoder(state, params.uncompressedSize, stream);
  TPpmdResult r = stream.Result();
  if (r != TPpmdResult::kMore && r != TPpmdResult::kEnd)
    state.dataProblem = ProblemOf(r, stream.Params());
  // Only reached with kEnd, so it never overwrites the problem set above.
  if (r == TPpmdResult::kEnd && stream.BytesAfterEnd() > 0)
    state.dataProblem = "data after the end of the stream";
}

std::unique_ptr<TEncoder> MakePpmdEncoder(int level, TEncoder::TOutput output, uint64_t inputSize) {
  return std::make_unique<TPpmdEntryEncoder>(level, inputSize, std::move(output));
}

}  // namespace tarvex
