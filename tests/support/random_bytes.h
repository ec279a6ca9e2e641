// SPDX-License-Identifier: MIT
// Bytes that do not compress, the same for the same seed on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex::testing {

std::string RandomBytes(size_t size, uint32_t seed);

}  // namespace tarvex::testing
