// SPDX-License-Identifier: MIT
#include "lib/status.h"

#include <new>
#include <stdexcept>

#include "base/exceptions.h"
#include "base/version.h"
#include "zip/format/zip_errors.h"
#include "zip/io/archive_lock.h"
#include "zip/zorazi.h"

namespace tarvex::lib {

// Rethrows the exception being handled so the catch clauses below can sort it. If no exception is
// in flight, the bare throw calls std::terminate. The engine's own types come before
// std::exception, so any of them that derive from it still get their own status.
int StatusOfCurrentException(std::string& message) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    message = "out of memory";
    return TARVEX_E_MEMORY;
  } catch (const EStreamError& e) {  // opening, reading, creating, writing a file
    message = e.what();
    return TARVEX_E_IO;
  } catch (const ENotEnoughRoom& e) {
    message = e.what();
    return TARVEX_E_IO;
  } catch (const EArchiveInUse& e) {  // another process writes it
    message = e.what();
    return TARVEX_E_IO;
  } catch (const ENothingToDo& e) {
    message = e.what();
    return TARVEX_E_IO;
  } catch (const EBadZipFile& e) {
    message = e.what();
    return TARVEX_E_FORMAT;
  } catch (const ENotAZipFile& e) {
    message = e.what();
    return TARVEX_E_FORMAT;
  } catch (const EIncompleteZip& e) {
    message = e.what();
    return TARVEX_E_FORMAT;
  } catch (const std::exception& e) {
    message = e.what();
    return TARVEX_E_INTERNAL;
  } catch (...) {
    message = "an unknown failure";
    return TARVEX_E_INTERNAL;
  }
}

}  // namespace tarvex::lib

extern "C" {

TARVEX_API const char* tarvex_version(void) {
  return tarvex::kVersion;
}

// Returns fixed text for each status. Any value not listed, TARVEX_E_INTERNAL included, gets the
// default text.
TARVEX_API const char* tarvex_status_text(int status) {
  switch (status) {
    case TARVEX_OK:
      return "no failure";
    case TARVEX_END:
      return "no further entry";
    case TARVEX_E_ARGUMENT:
      return "a bad argument, or a call out of turn";
    case TARVEX_E_IO:
      return "a file could not be opened, read or written";
    case TARVEX_E_FORMAT:
      return "not a zip archive, or one too damaged to read";
    case TARVEX_E_DAMAGED:
      return "the entry's data failed its checks";
    case TARVEX_E_PASSWORD:
      return "no password given opens the entry";
    case TARVEX_E_UNSUPPORTED:
      return "a compression method or encryption the engine cannot decode";
    case TARVEX_E_EXISTS:
      return "a name given twice";
    case TARVEX_E_MEMORY:
      return "out of memory";
    default:
      return "a failure inside the engine";
  }
}

}  // extern "C"
