// SPDX-License-Identifier: MIT
// A large file's deflate stream made of independent pieces (see
// deflate_pieces.h).
#include "zip/write/deflate_pieces.h"

#include <algorithm>
#include <cstring>

namespace tarvex {

void TPieceJob::Run(TDeflateBuffers& buffers) noexcept {
  try {
    TDeflatePiece piece;
    piece.dictionary = input.data();
    piece.dictionarySize = dictionary;
    piece.data = input.data() + dictionary;
    piece.size = static_cast<uint32_t>(input.size() - dictionary);
    piece.last = last;
    output.clear();
    output.reserve(piece.size / 2 + 1024);
    result = deflate_piece(buffers, level, piece, [this](const uint8_t* data, uint32_t count) {
      output.insert(output.end(), data, data + count);
    });
  } catch (...) {
    error = std::current_exception();
  }
}

TPieceDeflater::TPieceDeflater(int level, TDeflateBuffers& buffers, TPieceRunner* runner,
                               TRead read, TWrite write, std::function<void()> tick)
    : level_(level),
      buffers_(buffers),
      runner_(runner),
      read_(std::move(read)),
      write_(std::move(write)),
      tick_(std::move(tick)) {}

// A failed or cancelled stream: no thread may go on with pieces that are
// about to go away.
TPieceDeflater::~TPieceDeflater() {
  for (const auto& job : inFlight_) runner_->WithdrawPiece(*job);
}

TDeflateResult TPieceDeflater::Run() {
  std::unique_ptr<TPieceJob> held = ReadPiece(nullptr);
  for (;;) {
    // Whether a piece is the last is known only once the next read finds
    // nothing: a file may end exactly at a piece's end, or shrink.
    std::unique_ptr<TPieceJob> next = ReadPiece(held.get());
    held->last = next->input.size() == next->dictionary;
    const bool last = held->last;
    Dispatch(std::move(held));
    if (last) break;
    held = std::move(next);
  }
  while (!inFlight_.empty()) WriteOldest();
  return result_;
}

// The piece after `before` (the first when null): its dictionary is the end
// of the one before, then up to one piece of input.
std::unique_ptr<TPieceJob> TPieceDeflater::ReadPiece(const TPieceJob* before) {
  auto job = std::make_unique<TPieceJob>();
  job->level = level_;
  if (before) {
    const size_t size = before->input.size() - before->dictionary;
    job->dictionary = static_cast<uint32_t>(std::min<size_t>(size, kDeflateDictionarySize));
  }
  job->input.resize(job->dictionary + static_cast<size_t>(kDeflatePieceSize));
  if (before)
    std::memcpy(job->input.data(), before->input.data() + before->input.size() - job->dictionary,
                job->dictionary);
  size_t filled = job->dictionary;
  while (filled < job->input.size()) {
    const uint32_t n =
        read_(job->input.data() + filled, static_cast<uint32_t>(job->input.size() - filled));
    if (n == 0) break;
    filled += n;
  }
  job->input.resize(filled);
  return job;
}

void TPieceDeflater::Dispatch(std::unique_ptr<TPieceJob> job) {
  if (!runner_) {
    job->Run(buffers_);
    Write(*job);
    return;
  }
  inFlight_.push_back(std::move(job));
  try {
    runner_->SubmitPiece(*inFlight_.back());
  } catch (...) {
    inFlight_.pop_back();  // not queued: nothing refers to it
    throw;
  }
  while (!inFlight_.empty() && runner_->PieceDone(*inFlight_.front())) WriteOldest();
  while (inFlight_.size() >= kPiecesPerThread * runner_->PieceThreads()) WriteOldest();
}

void TPieceDeflater::WriteOldest() {
  TPieceJob& job = *inFlight_.front();
  runner_->WaitPiece(job, tick_);
  std::unique_ptr<TPieceJob> done = std::move(inFlight_.front());
  inFlight_.pop_front();
  Write(*done);
}

void TPieceDeflater::Write(TPieceJob& job) {
  if (job.error) std::rethrow_exception(job.error);
  if (first_) result_ = job.result;
  result_.CompressedSize = (first_ ? 0 : result_.CompressedSize) + job.output.size();
  first_ = false;
  write_(job.output.data(), job.output.size());
}

}  // namespace tarvex
