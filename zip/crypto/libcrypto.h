// SPDX-License-Identifier: MIT
// libcrypto, opened when encryption needs it rather than when the program
// starts. Mapping and relocating the library at start cost every run about
// 1.8 MiB of memory and 0.6 ms, and only runs with a password use it. The
// prototypes come from the library's own headers, so a function that changes
// its signature fails to compile here rather than at run time.
//
// Each TLibCrypto holds one reference to the library. libcrypto marks itself
// never to be unloaded, so opening it again after the first time only looks
// the functions up.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <string>

namespace tarvex {

// The functions the engine calls, in no particular order.
#define TARVEX_LIBCRYPTO_FUNCTIONS(X) \
  X(PKCS5_PBKDF2_HMAC)                \
  X(EVP_sha1)                         \
  X(EVP_aes_128_ecb)                  \
  X(EVP_aes_192_ecb)                  \
  X(EVP_aes_256_ecb)                  \
  X(EVP_aes_128_cbc)                  \
  X(EVP_aes_192_cbc)                  \
  X(EVP_aes_256_cbc)                  \
  X(EVP_des_ede3_cbc)                 \
  X(EVP_des_ede_cbc)                  \
  X(EVP_Digest)                       \
  X(EVP_DecryptInit_ex)               \
  X(EVP_DecryptUpdate)                \
  X(EVP_CIPHER_CTX_new)               \
  X(EVP_CIPHER_CTX_free)              \
  X(EVP_CIPHER_CTX_set_padding)       \
  X(EVP_EncryptInit_ex)               \
  X(EVP_EncryptUpdate)                \
  X(EVP_MAC_fetch)                    \
  X(EVP_MAC_free)                     \
  X(EVP_MAC_CTX_new)                  \
  X(EVP_MAC_CTX_free)                 \
  X(EVP_MAC_init)                     \
  X(EVP_MAC_update)                   \
  X(EVP_MAC_final)                    \
  X(OSSL_PARAM_construct_utf8_string) \
  X(OSSL_PARAM_construct_end)         \
  X(OPENSSL_cleanse)                  \
  X(CRYPTO_memcmp)                    \
  X(RAND_bytes)

class TLibCrypto {
 public:
  // Throws EFatalUnzipError when the library or one of its functions is
  // missing.
  TLibCrypto();
  ~TLibCrypto();
  TLibCrypto(const TLibCrypto&) = delete;
  TLibCrypto& operator=(const TLibCrypto&) = delete;

  // The shared object opened: "libcrypto.so.3" for the headers built with.
  static std::string LibraryName();

#define TARVEX_LIBCRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
  TARVEX_LIBCRYPTO_FUNCTIONS(TARVEX_LIBCRYPTO_MEMBER)
#undef TARVEX_LIBCRYPTO_MEMBER

 private:
  void* handle_ = nullptr;
};

}  // namespace tarvex
