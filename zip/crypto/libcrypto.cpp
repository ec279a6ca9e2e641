// SPDX-License-Identifier: MIT
#include "zip/crypto/libcrypto.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include "zip/format/zip_errors.h"

namespace tarvex {

namespace {

[[noreturn]] void LoadFailure(const char* detail) {
  throw EFatalUnzipError("Encryption needs " + TLibCrypto::LibraryName() +
                         ", which could not be loaded: " + (detail ? detail : "unknown error"));
}

}  // namespace

std::string TLibCrypto::LibraryName() {
  return "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
}

TLibCrypto::TLibCrypto() {
  // RTLD_NOW binds every symbol while the library is opened, so a library that cannot be fully
  // linked fails here and not at a later call. RTLD_LOCAL keeps its symbols out of the global
  // namespace.
  handle_ = dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) LoadFailure(dlerror());
  // A missing function leaves the object half made: the handle goes back here.
  try {
#define TARVEX_LIBCRYPTO_LOOKUP(fn)                         \
  fn = reinterpret_cast<decltype(fn)>(dlsym(handle_, #fn)); \
  if (!fn) LoadFailure(dlerror());
    // Expands to one dlsym lookup for each listed function, cast to that member's own pointer
    // type. The first name not found throws with dlerror's text, and the catch below closes the
    // handle.
    TARVEX_LIBCRYPTO_FUNCTIONS(TARVEX_LIBCRYPTO_LOOKUP)
#undef TARVEX_LIBCRYPTO_LOOKUP
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

TLibCrypto::~TLibCrypto() {
  dlclose(handle_);
}

}  // namespace tarvex
