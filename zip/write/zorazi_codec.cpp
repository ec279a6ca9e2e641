// The codec side of adding one file: the cipher's header (traditional or
// WinZip AES), the data in the chosen method, the fallback to stored for a
// file that did not get smaller, and the AES trailer.
#include <algorithm>
#include <vector>

#include "zip/write/zorazi_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

// The "version needed to extract" of each method, as the format's
// application note numbers them.
uint16_t VersionNeededFor(uint16_t method) {
  switch (method) {
    case 12:
      return 46;
    case 14:
    case 93:
    case 95:
      return 63;
    default:
      return 20;
  }
}

constexpr uint16_t kDeflateOptionBits = 0x0006;
constexpr uint16_t kAesVersion = 2;  // AE-2
constexpr uint16_t kAesVersionNeeded = 51;

}  // namespace

void TZORAzi::WriteEntryBody(TRunState& run, TZipHeaderInfo& entry, bool store) {
  if (UsesAes())
    StartAesEntry(run);
  else if (!Password.empty())
    WriteEncryptionHeader(run, entry);
  run.payloadStart = run.out->Position();
  entry.Flags &= static_cast<uint16_t>(~kDeflateOptionBits);
  run.crc = 0xFFFFFFFFu;
  run.inputCount = 0;
  if (store)
    StoreData(run, entry);
  else if (Method == TWriteMethod::Deflate)
    CompressData(run, entry);
  else
    CompressWithEncoder(run, entry);
  entry.VersionNeeded = VersionNeededFor(entry.CompressionMethod);
}

void TZORAzi::CompressWithEncoder(TRunState&, TZipHeaderInfo& entry) {
  auto encoder = MakeEncoder(Method, packLevel_, [this](const uint8_t* data, size_t count) {
    WriteOutput(data, static_cast<uint32_t>(count));
  });
  std::vector<uint8_t> buffer(4 * kStoreBlockSize);
  while (uint32_t n = ReadInput(buffer.data(), static_cast<uint32_t>(buffer.size())))
    encoder->Write(buffer.data(), n);
  encoder->Finish();
  entry.CompressionMethod = MethodNumber(Method);
  entry.Flags = static_cast<uint16_t>((entry.Flags & ~kDeflateOptionBits) | encoder->FlagBits());
  entry.InternalAttributes = 0;
}

// Drops what was written of the current entry's data (it is the last thing
// in the output) and starts the file again from its first byte.
void TZORAzi::RewindEntry(TRunState& run, int64_t dataStart) {
  run.out->Seek(dataStart, soBeginning);
  run.out->SetSize(dataStart);
  run.source.stream->Seek(0, soBeginning);
  run.processedBytes -= run.inputCount;
  run.inputCount = 0;
  run.encrypting = false;
  run.aes.reset();
}

uint8_t TZORAzi::AesStrength() const {
  switch (Encryption) {
    case TEncryption::Aes128:
      return 1;
    case TEncryption::Aes192:
      return 2;
    default:
      return 3;
  }
}

void TZORAzi::StartAesEntry(TRunState& run) {
  const uint8_t strength = AesStrength();
  uint8_t salt[16], verifier[kAesVerifierSize];
  run.aes = std::make_unique<TWinZipAes>();
  run.aes->StartEncrypt(Password, strength, salt, verifier);
  run.out->WriteBuffer(salt, static_cast<int64_t>(AesSaltSize(strength)));
  run.out->WriteBuffer(verifier, kAesVerifierSize);
}

// The 0x9901 field goes at the end of both extra fields before the local
// header is written; FinishAesEntry fills in the method once it is known.
void TZORAzi::AddAesField(TZipHeaderInfo& entry) {
  const std::string field = EncodeAesField(TAesField{kAesVersion, AesStrength(), 0});
  entry.LocalExtra += field;
  entry.CentralExtra += field;
}

// Ends the data with the authentication code and marks the entry as AES:
// method 99 in the headers, the real one in the field. The entry is AE-2,
// which stores no CRC-32: the code authenticates the data, and a CRC of the
// plain text would tell an attacker something about it.
void TZORAzi::FinishAesEntry(TRunState& run, TZipHeaderInfo& entry) {
  uint8_t code[kAesCodeSize];
  run.aes->FinalCode(code);
  run.aes.reset();
  run.out->WriteBuffer(code, kAesCodeSize);
  const std::string field =
      EncodeAesField(TAesField{kAesVersion, AesStrength(), entry.CompressionMethod});
  entry.LocalExtra.replace(entry.LocalExtra.size() - field.size(), field.size(), field);
  entry.CentralExtra.replace(entry.CentralExtra.size() - field.size(), field.size(), field);
  entry.CentralExtraLength = static_cast<uint16_t>(entry.CentralExtra.size());
  entry.CompressionMethod = kAesMethod;
  entry.CRC32 = 0;
  entry.VersionNeeded = std::max<uint16_t>(entry.VersionNeeded, kAesVersionNeeded);
  entry.Flags |= kFlagEncrypted;
}

}  // namespace tarvex
