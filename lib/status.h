// SPDX-License-Identifier: MIT
// What the C interface makes of the engine's exceptions: every entry point
// runs its work through Guarded, so that no exception crosses into C, and a
// failure becomes a status with its message kept in the handle.
#pragma once

#include <string>

#include "include/tarvex/tarvex.h"

namespace tarvex::lib {

// The status and message of the exception being handled (call inside a
// catch block).
int StatusOfCurrentException(std::string& message);

template <typename Work>
int Guarded(std::string& error, Work&& work) noexcept {
  try {
    error.clear();
    return work();
  } catch (...) {
    return StatusOfCurrentException(error);
  }
}

// A status with its message.
inline int Fail(std::string& error, int status, std::string message) {
  error = std::move(message);
  return status;
}

}  // namespace tarvex::lib
