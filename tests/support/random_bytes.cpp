// SPDX-License-Identifier: MIT
#include "tests/support/random_bytes.h"

#include <random>

namespace tarvex::testing {

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  // The mt19937 sequence is fixed by the standard for each seed; each char keeps the low byte of a
  // draw.
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

}  // namespace tarvex::testing
