// SPDX-License-Identifier: MIT
// The exception family that the framework pieces raise. Every exception of
// the engine carries only a message text; the engine's own family
// (zip/zip_errors.h) derives directly from Exception as well.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvex {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

#define TARVEX_EXCEPTION(Name)              \
  class Name : public ::tarvex::Exception { \
   public:                                  \
    using ::tarvex::Exception::Exception;   \
  }

TARVEX_EXCEPTION(EListError);
TARVEX_EXCEPTION(EStreamError);
TARVEX_EXCEPTION(EClassNotFound);
TARVEX_EXCEPTION(EConvertError);
TARVEX_EXCEPTION(EOutOfMemory);

// File-open and file-create failures are stream errors, so a caller that
// handles EStreamError handles them too.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

}  // namespace tarvex
