// tarvex-cli: the command-line front end over the archive engine.
#include <cstdio>
#include <cstring>
#include <string>

static const char kUsage[] =
    "Usage: tarvex-cli COMMAND ARCHIVE [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  list ARCHIVE [--sort name|filename|dir|date|packed|size|rate|none]\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n";

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "tarvex-cli: unknown command '%s'\n", argv[1]);
  return 2;
}
