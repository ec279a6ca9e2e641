// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the parser of the PKWARE strong encryption
// header as the start of an entry's data, and a header it accepts to the
// password check. Neither may crash, read past the bytes given or accept a
// header whose parts do not add up to its size.
#include <cstdint>
#include <cstdlib>

#include "zip/crypto/pkware_strong.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tarvex::TStrongParse parsed = tarvex::ParseStrongHeader(data, size);
  if (!parsed.header) {
    if (parsed.refusal.empty()) std::abort();  // every refusal says why
    return 0;
  }
  const tarvex::TStrongHeader& h = *parsed.header;
  const size_t block = tarvex::StrongBlockSize(h.algorithm);
  if (h.headerSize != size || h.iv.size() != block || h.erd.size() % block != 0 ||
      h.vdata.size() % block != 0 || h.vdata.size() < block)
    std::abort();
  tarvex::TStrongDecryptor decryptor;
  if (decryptor.Start("password", h)) {
    uint8_t blocks[32] = {};
    decryptor.Decrypt(blocks, 2 * block);
    decryptor.DecryptDetached(blocks, blocks + block);
  }
  return 0;
}
