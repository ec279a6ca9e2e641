// tarvex-cli extract and test.
#include "cli/commands.h"

namespace tarvex::cli {

int CmdExtract(const Args&) { return UsageError("extract is not available yet"); }
int CmdTest(const Args&) { return UsageError("test is not available yet"); }

}  // namespace tarvex::cli
