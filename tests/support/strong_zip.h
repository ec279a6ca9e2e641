// SPDX-License-Identifier: MIT
// Archives with PKWARE strong encryption built byte by byte: the
// decryption header and the data encrypted through libcrypto as the format
// lays them out, so that the reader meets every algorithm and every
// damaged field on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zip/crypto/pkware_strong.h"

namespace tarvex::testing {

struct TStrongEntrySpec {
  std::string name;
  std::string data;
  uint16_t algId = 0x6610;  // AES-256
  uint16_t bitLength = 256;
  std::string password = "secret";
  uint16_t fieldFlags = 1;  // the 0x0017 field's flags (1: a password)
  // Changes the decryption header and the encrypted data before they are
  // stored (a damaged or unusual entry); null for none.
  std::function<void(std::string& header, std::string& encrypted)> damage;
};

// The stored data of one entry: decryption header, then the encrypted
// data with its padding.
void StrongEntryParts(const TStrongEntrySpec& entry, std::string& header, std::string& encrypted);
// A whole archive of stored, strongly encrypted entries.
std::string StrongZip(const std::vector<TStrongEntrySpec>& entries);

}  // namespace tarvex::testing
