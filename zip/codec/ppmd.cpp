// SPDX-License-Identifier: MIT
// PPMd variant I over plain buffers (see ppmd.h).
//
// The decoder copies its input into a small stage and decodes a symbol only
// while the stage holds more bytes than one symbol can take (or the input
// has ended): a symbol costs at most one coder step per order (escapes),
// and a step at most four bytes, so kStageLow bytes always suffice and no
// symbol is ever left half decoded between two calls.
#include "zip/codec/ppmd.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tarvex {
namespace {

constexpr size_t kStageSize = 512;
constexpr size_t kStageLow = 4 * (kPpmdMaxOrder + 2) + 16;
static_assert(kStageLow * 2 <= kStageSize, "the stage holds two symbols' worth");

std::string MB(uint32_t mb) {
  return std::to_string(mb) + " MB";
}

}  // namespace

// The decoder's input: what the caller gave, read by the range decoder.
// Past the end of input that has ended it reads zeros and remembers it.
class TPpmdDecoder::TStage : public TPpmdByteSource {
 public:
  uint8_t Next() override {
    if (pos < end) return bytes[pos++];
    if (!ended) throw TPpmdModelFault{};  // more than the stage's bound
    pastEnd = true;
    return 0;
  }
  size_t Left() const { return end - pos; }

  uint8_t bytes[kStageSize];
  size_t pos = 0;
  size_t end = 0;
  bool ended = false;
  bool pastEnd = false;
};

TPpmdParams PpmdParamsForLevel(int level, uint64_t inputSize) {
  level = level < 1 ? 1 : level > 9 ? 9 : level;
  TPpmdParams p;
  p.order = 3 + static_cast<unsigned>(level);
  p.memoryMB = 1u << (level - 1);
  p.restore = level >= 7 ? kPpmdCutOff : kPpmdRestart;
  constexpr uint64_t kBytesPerInputByte = 16;
  if (inputSize > 0) {
    for (uint32_t mb = 1; mb < p.memoryMB; mb <<= 1)
      if (inputSize <= (static_cast<uint64_t>(mb) << 20) / kBytesPerInputByte) {
        p.memoryMB = mb;
        break;
      }
  }
  return p;
}

std::string PpmdParamsProblem(const TPpmdParams& p, uint32_t maxMemoryMB) {
  if (p.order < kPpmdMinOrder || p.order > kPpmdMaxOrder)
    return "PPMd model order " + std::to_string(p.order) + " is not valid (2 to 16)";
  if (p.restore > kPpmdCutOff)
    return "PPMd restoration method " + std::to_string(p.restore) +
           " is not supported (0: restart, 1: cut off)";
  if (p.memoryMB == 0 || p.memoryMB > kPpmdMaxMemoryMB)
    return "PPMd memory size of " + MB(p.memoryMB) + " is not valid (1 to 256 MB)";
  if (p.memoryMB > maxMemoryMB)
    return "PPMd memory size of " + MB(p.memoryMB) + " is above the limit of " + MB(maxMemoryMB);
  return "";
}

TPpmdParams ParsePpmdHeader(const uint8_t header[kPpmdHeaderSize]) {
  unsigned v = header[0] | (header[1] << 8);
  TPpmdParams p;
  p.order = (v & 0x0F) + 1;
  p.memoryMB = ((v >> 4) & 0xFF) + 1;
  p.restore = v >> 12;
  return p;
}

void MakePpmdHeader(const TPpmdParams& p, uint8_t header[kPpmdHeaderSize]) {
  unsigned v =
      ((p.order - 1) & 0x0F) | (((p.memoryMB - 1) & 0xFF) << 4) | ((p.restore & 0x0F) << 12);
  header[0] = static_cast<uint8_t>(v);
  header[1] = static_cast<uint8_t>(v >> 8);
}

TPpmdDecoder::TPpmdDecoder(uint32_t maxMemoryMB)
    : maxMemoryMB_(maxMemoryMB), stage_(std::make_unique<TStage>()) {}

TPpmdDecoder::~TPpmdDecoder() = default;

TPpmdResult TPpmdDecoder::Fail(TPpmdResult result, std::string text) {
  final_ = result;
  problem_ = std::move(text);
  return result;
}

TPpmdResult TPpmdDecoder::Begin(const TPpmdParams& params) {
  params_ = params;
  std::string problem = PpmdParamsProblem(params, maxMemoryMB_);
  if (!problem.empty()) {
    bool tooMuch = params.memoryMB > maxMemoryMB_ && params.memoryMB <= kPpmdMaxMemoryMB &&
                   params.order >= kPpmdMinOrder && params.order <= kPpmdMaxOrder &&
                   params.restore <= kPpmdCutOff;
    return Fail(tooMuch ? TPpmdResult::kTooMuchMemory : TPpmdResult::kBadParams, problem);
  }
  model_ = std::make_unique<TPpmdModel>();
  if (!model_->Allocate(params.memoryMB << 20)) {
    model_.reset();
    return Fail(TPpmdResult::kNoMemory,
                "not enough memory for the PPMd model (" + MB(params.memoryMB) + ")");
  }
  model_->Init(params.order, static_cast<TPpmdRestore>(params.restore));
  rc_ = std::make_unique<TPpmdRangeDecoder>(*stage_);
  headerBytes_ = kPpmdHeaderSize;
  return TPpmdResult::kMore;
}

TPpmdResult TPpmdDecoder::StartRaw(const TPpmdParams& params) {
  return Begin(params);
}

// Moves input into the stage; true when a symbol may be decoded.
bool TPpmdDecoder::TopUp(const uint8_t*& in, size_t& inLeft, bool inputEnded) {
  TStage& st = *stage_;
  if (st.Left() < kStageLow) {
    std::memmove(st.bytes, st.bytes + st.pos, st.Left());
    st.end -= st.pos;
    st.pos = 0;
    size_t n = std::min(inLeft, kStageSize - st.end);
    std::memcpy(st.bytes + st.end, in, n);
    st.end += n;
    in += n;
    inLeft -= n;
    fromThisCall_ += n;
  }
  st.ended = inputEnded && inLeft == 0;
  return st.Left() >= kStageLow || st.ended;
}

TPpmdResult TPpmdDecoder::Step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft,
                               bool inputEnded) {
  if (final_ != TPpmdResult::kMore) return final_;
  fromThisCall_ = 0;
  while (headerBytes_ < kPpmdHeaderSize && inLeft > 0) {
    header_[headerBytes_++] = *in++;
    --inLeft;
    if (headerBytes_ == kPpmdHeaderSize) {
      TPpmdResult r = Begin(ParsePpmdHeader(header_));
      if (r != TPpmdResult::kMore) return r;
    }
  }
  if (headerBytes_ < kPpmdHeaderSize) {
    if (inputEnded) return Fail(TPpmdResult::kTruncated, "PPMd data ends inside its header");
    return TPpmdResult::kMore;
  }
  if (!TopUp(in, inLeft, inputEnded)) return TPpmdResult::kMore;
  if (!started_) {
    bool ok = rc_->Init();
    if (stage_->pastEnd) return Fail(TPpmdResult::kTruncated, "PPMd data ends early");
    if (!ok) return Fail(TPpmdResult::kDamaged, "PPMd data is damaged (bad start of the coder)");
    started_ = true;
  }
  while (outLeft > 0) {
    if (!TopUp(in, inLeft, inputEnded)) return TPpmdResult::kMore;
    TPpmdResult r = DecodeInto(out, outLeft);
    if (r != TPpmdResult::kMore) {
      // Bytes staged past the end mark go back to the caller, as far as
      // they came with this call; the rest were given earlier.
      if (r == TPpmdResult::kEnd) {
        size_t back = std::min(stage_->Left(), fromThisCall_);
        in -= back;
        inLeft += back;
        bytesAfterEnd_ = stage_->Left() - back;
        stage_->pos = stage_->end;
      }
      return r;
    }
  }
  return TPpmdResult::kMore;
}

TPpmdResult TPpmdDecoder::DecodeInto(uint8_t*& out, size_t& outLeft) {
  int symbol;
  try {
    symbol = model_->DecodeSymbol(*rc_);
  } catch (const TPpmdModelFault&) {
    return Fail(TPpmdResult::kDamaged, "PPMd data is damaged (the model lost its way)");
  }
  if (stage_->pastEnd) return Fail(TPpmdResult::kTruncated, "PPMd data ends early");
  if (symbol == kPpmdEndMark) {
    final_ = TPpmdResult::kEnd;
    return final_;
  }
  if (symbol < 0) return Fail(TPpmdResult::kDamaged, "PPMd data is damaged");
  *out++ = static_cast<uint8_t>(symbol);
  --outLeft;
  return TPpmdResult::kMore;
}

TPpmdEncoder::TPpmdEncoder() = default;
TPpmdEncoder::~TPpmdEncoder() = default;

TPpmdResult TPpmdEncoder::Start(const TPpmdParams& params, bool withHeader) {
  problem_ = PpmdParamsProblem(params, kPpmdMaxMemoryMB);
  if (!problem_.empty()) return TPpmdResult::kBadParams;
  model_ = std::make_unique<TPpmdModel>();
  if (!model_->Allocate(params.memoryMB << 20)) {
    model_.reset();
    problem_ = "not enough memory for the PPMd model (" + MB(params.memoryMB) + ")";
    return TPpmdResult::kNoMemory;
  }
  model_->Init(params.order, static_cast<TPpmdRestore>(params.restore));
  buffer_.clear();
  if (withHeader) {
    uint8_t header[kPpmdHeaderSize];
    MakePpmdHeader(params, header);
    buffer_.assign(header, header + kPpmdHeaderSize);
  }
  rc_ = std::make_unique<TPpmdRangeEncoder>(buffer_);
  return TPpmdResult::kMore;
}

void TPpmdEncoder::Drain(std::vector<uint8_t>& out) {
  out.insert(out.end(), buffer_.begin(), buffer_.end());
  buffer_.clear();
}

// The model only faults when its own structures are inconsistent, which no
// input can cause; an encoder that met one must not produce an entry.
void TPpmdEncoder::Encode(const uint8_t* data, size_t count, std::vector<uint8_t>& out) {
  try {
    for (size_t i = 0; i < count; i++) model_->EncodeSymbol(*rc_, data[i]);
  } catch (const TPpmdModelFault&) {
    throw std::logic_error("PPMd encoder: inconsistent model");
  }
  Drain(out);
}

void TPpmdEncoder::Finish(std::vector<uint8_t>& out) {
  try {
    model_->EncodeSymbol(*rc_, kPpmdEndMark);
  } catch (const TPpmdModelFault&) {
    throw std::logic_error("PPMd encoder: inconsistent model");
  }
  rc_->Flush();
  Drain(out);
}

}  // namespace tarvex
