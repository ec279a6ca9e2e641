// SPDX-License-Identifier: MIT
// The engine's exception family. Each derives directly from the base
// exception and carries only its message text.
#pragma once

#include "base/exceptions.h"

namespace tarvex {

TARVEX_EXCEPTION(EBadZipFile);
TARVEX_EXCEPTION(EIncompleteZip);
TARVEX_EXCEPTION(ENotAZipFile);
TARVEX_EXCEPTION(EFatalUnzipError);
TARVEX_EXCEPTION(EUserCanceled);
TARVEX_EXCEPTION(EBiggerThanUncompressed);
TARVEX_EXCEPTION(ENotEnoughRoom);
TARVEX_EXCEPTION(ECantWriteUCF);
// A comment longer than the format's 65,535 bytes: refused, never cut.
TARVEX_EXCEPTION(ECommentTooLong);

}  // namespace tarvex
