// SPDX-License-Identifier: MIT
// tarvex-cli: the command-line front end over the archive engine.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "base/version.h"
#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"

namespace tarvex::cli {

// Messages may quote names from an archive: their control characters are
// shown escaped.
void Error(const std::string& message) {
  // Messages go to standard error so that standard output carries only data: extract -p writes
  // entry bytes there and add with ARCHIVE - writes the archive there.
  std::fprintf(stderr, "tarvex-cli: %s\n", EscapeControls(message).c_str());
}

// Prints the message and a pointer to --help, then returns kExitUsage for the caller to hand back
// as the process status; Outcome::Usage gives 2 for both command families in the exit status
// table, so usage errors read the same whatever the command.
int UsageError(const std::string& message) {
  Error(message);
  std::fprintf(stderr, "Try 'tarvex-cli --help'.\n");
  return kExitUsage;
}

// This one text serves both the full --help and each command's own help, which CommandHelp cuts
// out of it. The layout is a rule, not just looks: each command's entry starts with exactly two
// spaces and its lowercase name, its other lines are indented further or begin with '[', and a
// blank line ends the command list. A new command written another way, or a continuation line
// starting with two spaces and a lowercase letter, makes the cut stop in the wrong place.
static const char kUsage[] =
    "Usage: tarvex-cli COMMAND ARCHIVE [ARGS...]\n"
    "       tarvex-cli COMMAND --help\n"
    "       tarvex-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "  list ARCHIVE [PATTERN...] [--sort name|filename|dir|date|packed|size|rate|none]\n"
    "       [-v | -1 | --format tsv|json] [--exclude PATTERN]... [-q]\n"
    "      List the entries (those matching the patterns when any are given): path,\n"
    "      name, size, zipped size, date; then the totals. The path and name\n"
    "      columns are as wide as the widest name (in terminal columns).\n"
    "      -v lists per entry the method, encryption, CRC-32, attributes and host;\n"
    "      -q leaves out the heading and the totals. For scripts: -1 prints the\n"
    "      names alone, one a line; --format tsv a heading (not with -q) and a\n"
    "      line per entry of tab-separated name, size, packed_size, method, crc32,\n"
    "      time (ISO 8601, UTC), mode, encrypted (yes/no), comment, with tab, line\n"
    "      feed, carriage return and backslash as \\t \\n \\r \\\\ (other controls\n"
    "      \\xHH); --format json an array of objects with these fields.\n"
    "  extract ARCHIVE [PATTERN...] [-d DIR] [--flat] [--exclude PATTERN]... [-p | --stdout]\n"
    "          [-e | --password P | --password-file FILE | --password-fd N]\n"
    "          [--overwrite prompt|always|never|newer|older] [--threads N]\n"
    "          [-K | --keep-special-bits]\n"
    "      Extract the entries matching the patterns (all when none is given).\n"
    "      Files and the folders the run makes get their stored modes and times\n"
    "      (folders once all their files are written); set-user-id, set-group-id\n"
    "      and sticky bits only with -K. An existing file is replaced, never\n"
    "      written through (a hard link to it elsewhere keeps its contents).\n"
    "      --overwrite prompt (the default) asks as unzip does: [y]es, [n]o,\n"
    "      [A]ll, [N]one (both for the rest of the run), [r]ename (a new name in\n"
    "      the same folder); without a terminal the answer is no.\n"
    "      Files left alone (--overwrite never, or a \"no\" to the question)\n"
    "      are no error.\n"
    "      -p or --stdout writes the bytes of the entries, one after another in\n"
    "      archive order, to standard output and nothing else (messages go to\n"
    "      standard error); an entry that fails has gone out as far as it was\n"
    "      read, and the exit status says so.\n"
    "  test ARCHIVE [PATTERN...] [-e | --password P | --password-file FILE | --password-fd N]\n"
    "       [--threads N] [--exclude PATTERN]... [-q | --quiet]\n"
    "      Decompress the entries in memory and check their CRC-32. -q prints\n"
    "      only the entries that fail and the summary.\n"
    "  add ARCHIVE FILE|DIR|PATTERN... [-r]\n"
    "      [-l LEVEL | --level LEVEL | -0 ... -9 | --best]\n"
    "      [-j | --junk-paths | --paths | --relative ROOT] [--symlinks]\n"
    "      [--update | --replace | --freshen] [--exclude PATTERN]... [--store PATTERN]...\n"
    "      [--method store|deflate|bzip2|lzma|xz|zstd|ppmd]\n"
    "      [-e | --password P | --password-file FILE | --password-fd N]\n"
    "      [--encrypt aes256|aes192|aes128|zipcrypto] [-D | --no-dir-entries | --dir-entries]\n"
    "      [--sort-names] [--move] [-@ [--null]]\n"
    "      [--comment TEXT | --comment-file FILE] [--entry-comment NAME=TEXT]...\n"
    "      [--split SIZE[k|m] [--first-size SIZE] [--save-config]] [--threads N]\n"
    "      Create the archive or add files to it. A directory stands for its files\n"
    "      (-r: also those of its subdirectories). Level 0 stores, 1 to 9 compress\n"
    "      (default 6) with --method (deflate by default); a file that does not get\n"
    "      smaller is stored. Deflate also has levels 10 to 12 (--best is 12),\n"
    "      several times slower and a few per cent smaller; other methods take\n"
    "      them as 9. ppmd takes the level as 7-Zip does: model order\n"
    "      LEVEL+3 and 2^(LEVEL-1) MB of model memory (a reader needs as much),\n"
    "      from level 7 on cutting the model back instead of restarting it.\n"
    "      Names are stored as given (without a leading '/' and '..'); -j stores\n"
    "      bare names, --paths names relative to the current\n"
    "      directory, --relative ROOT names relative to ROOT. --symlinks stores\n"
    "      symbolic links as links instead of what they point to. A file\n"
    "      that has an entry already replaces it when it is newer (--update, the\n"
    "      default) or always (--replace); --freshen adds no new names. --exclude\n"
    "      leaves matching files out, --store stores them uncompressed. A password\n"
    "      encrypts (WinZip AES-256 unless --encrypt says otherwise). Every folder\n"
    "      met gets an entry of its own (with its mode and time, so that empty\n"
    "      ones are kept); -D or --no-dir-entries leaves them out. --sort-names\n"
    "      adds the names found in folders in sorted order (SOURCE_DATE_EPOCH\n"
    "      implies it and caps the stored times at its value). --move deletes\n"
    "      the files once the archive is complete. Ctrl-C stops and leaves an\n"
    "      existing archive unchanged. --split writes a new archive as a split set\n"
    "      of SIZE-byte parts (the first of --first-size), as zip splits: NAME.z01,\n"
    "      NAME.z02, ... and NAME.zip last. --save-config also writes NAME.zfc.\n"
    "      --threads N compresses over N threads (default: one per core); the\n"
    "      archive is the same whatever the number. A name that exists is that\n"
    "      file or folder, whatever characters it holds; other names may be\n"
    "      patterns as zip takes them: * ? [set] [!set], \\ to escape. What cannot\n"
    "      be added (unreadable, a pipe or device, a link to nothing) is named and\n"
    "      the rest added; a file that changes while it is read is stored as read.\n"
    "      --comment and --comment-file set the archive comment, --entry-comment\n"
    "      the comment of the entry stored as NAME, once the files are added.\n"
    "      -@ reads more names from standard input, one a line (--null: each\n"
    "      ended by a NUL byte, as find -print0 writes them); a folder named\n"
    "      there stands for its own entry only, unless -r. -0 stays level 0, as\n"
    "      for zip. ARCHIVE - writes the archive to standard output as it goes\n"
    "      (entries whose size is not known ahead carry a data descriptor, Zip64\n"
    "      where a file needs it); --split, --move, --in-place and --freshen do\n"
    "      not go with it, nor a terminal there.\n"
    "  sfx OUTPUT FILE|DIR... [--caption T] [--info-file F] [--info-title T]\n"
    "      [--default-path D] [--auto] [--overwrite always|never|prompt] [--run CMD]\n"
    "      Make a self-extracting executable. Directories are taken whole, names\n"
    "      relative to the current directory. The information text (from F) must\n"
    "      be agreed to before extraction; --run gives a command that runs in the\n"
    "      destination after extracting. An OUTPUT without an extension gets .run.\n"
    "  delete ARCHIVE PATTERN...\n"
    "      Remove the matching entries. When none matches, the archive is not\n"
    "      changed (exit status 12).\n"
    "  comment ARCHIVE [--comment TEXT | --comment-file FILE]\n"
    "          [--entry-comment NAME=TEXT]...\n"
    "      Set the archive comment (the text, or the bytes of FILE; an empty\n"
    "      one removes it) and entries' comments (NAME as the entry is stored,\n"
    "      dir/file.txt) of an existing archive. The entries are copied as they\n"
    "      are; a NAME no entry has changes nothing (exit status 11). A comment\n"
    "      holds 65,535 bytes at most; a longer one is refused (exit status 7)\n"
    "      and the archive left as it was. list -v shows the comments.\n"
    "  repair DAMAGED REPAIRED [-e | --password P | --password-file FILE | --password-fd N]\n"
    "      Write the entries of DAMAGED that are still intact to REPAIRED.\n"
    "      DAMAGED is not changed. An encrypted entry is checked with the password;\n"
    "      one that cannot be checked is kept when its data is complete.\n"
    "\n"
    "Options of every command:\n"
    "  -q, --quiet\n"
    "      Print less: no progress bar and no closing line (test: only the\n"
    "      entries that fail and the summary; list: no heading and totals).\n"
    "  -v, --verbose\n"
    "      Name each file handled, as zip and unzip do: \"adding:\" (add),\n"
    "      \"extracting:\" (extract), \"deleting:\" (delete); list -v shows the\n"
    "      details of each entry.\n"
    "  -h, --help\n"
    "      The command's part of this text (exit status 0).\n"
    "Options are written as zip, unzip and bsdtar take them: short ones may be\n"
    "bundled (-rq9) and take their value attached or next (-dDIR, -d DIR), long\n"
    "ones after '=' or next (--level=9, --level 9); options and names mix in any\n"
    "order, and -- ends the options (a name after it may begin with '-').\n"
    "\n"
    "Options of every reading command:\n"
    "  --charset NAME\n"
    "      The code page of names and comments that are not marked as UTF-8 (from\n"
    "      old Windows tools): cp437 (the default), cp850, cp852, cp866, cp1250,\n"
    "      cp1251, cp1252, shift_jis (cp932), gbk (cp936), big5, euc-kr, koi8-r.\n"
    "  --ignore-case\n"
    "      Patterns and names match without regard to letter case.\n"
    "  --incomplete multi|bad|notzip\n"
    "      What an archive without an end record is taken for: one volume of a\n"
    "      set (refused, the default), a damaged archive (its entries are found\n"
    "      from their local headers), or no archive.\n"
    "\n"
    "Passwords of extract, test, add and repair:\n"
    "  -e  Ask on the terminal, without echo: twice when encrypting (add), once\n"
    "      when reading. --encrypt without a password asks too.\n"
    "  --password-file FILE\n"
    "      The first line of FILE, without its line end.\n"
    "  --password-fd N\n"
    "      The first line read from file descriptor N (nothing after it is read).\n"
    "  --password P\n"
    "      Works, but every user of the machine can read it (ps): a warning says so.\n"
    "  A reading command that meets an entry its password does not open asks on\n"
    "  the terminal, again after a wrong answer, three times at most.\n"
    "\n"
    "Option of every command that writes an archive (add, delete, sfx, repair,\n"
    "comment):\n"
    "  --in-place\n"
    "      Where the archive's folder is not writable (the archive is), overwrite\n"
    "      the archive where it is. The new archive is made in TMPDIR first and\n"
    "      kept there until the copy has been read back; without this option such\n"
    "      an archive is refused, for a failed copy can damage it.\n"
    "\n"
    "Patterns of list, extract, test and delete (as unzip takes them): a pattern\n"
    "is matched against the whole stored path, directories separated by '/'.\n"
    "* matches any run of characters, '/' included ('*.txt' finds text files in\n"
    "every directory, 'docs/*' everything below docs/), ? one character, [abc]\n"
    "and [a-z] one of a set, [!abc] one outside it; \\ takes the next character\n"
    "as it is. An argument that is exactly an entry's stored name chooses that\n"
    "entry. Letter case counts unless --ignore-case. A pattern that matches no\n"
    "entry is named (\"caution: filename not matched\") and the exit status is 11.\n"
    "--exclude PATTERN (list, extract, test; may be repeated) leaves out the\n"
    "entries it matches; when it leaves nothing, the exit status is 11.\n"
    "\n"
    "Standard input and output: list, test and extract read the archive from\n"
    "standard input when ARCHIVE is - (a pipe is copied to TMPDIR first, a\n"
    "copy no exit leaves behind); add writes it to standard output. An archive\n"
    "file named - is ./-.\n";

// The whole text: the commands, then the exit status table.
static std::string Usage() {
  // The exit status part is built from the same table that ExitStatus reads, so the numbers --help
  // shows cannot drift from the numbers the program returns.
  return std::string(kUsage) + "\n" + ExitStatusTable();
}

// "--help" or "-h" among the options of a command (before any "--").
static bool AsksForHelp(const Args& args) {
  // Only the command's own arguments are scanned; argv[1] was handled in main.
  for (const std::string& a : args) {
    // After "--" every argument is a name, so a file called -h or --help can still be passed. For
    // example {"a.zip", "--", "-h"} gives false and the command runs.
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// A command's own part of the usage text: its entry under "Commands:" (the
// lines from "  NAME " to the next command or the blank line that ends the
// list), then where the rest is told. One text, so that the two never differ.
static std::string CommandHelp(const std::string& command) {
  // A copy of kUsage so that find, compare and substr can work on it by index.
  const std::string text = kUsage;
  // The match needs a newline, two spaces, the name and a space, so "list" finds the line "  list
  // ARCHIVE ..." and not a word inside a description, which is indented six spaces.
  size_t start = text.find("\n  " + command + " ");
  // If no entry matches, the whole text is shown instead of an empty one. main only calls this for
  // names in kCommands, so this happens only when the map and the text disagree.
  if (start == std::string::npos) return Usage();
  // Steps past the newline so that start points at the two spaces that open the entry.
  ++start;
  size_t end = start;
  // Walks the entry line by line; end is always the index just after a newline. kUsage ends in a
  // newline, so each find succeeds and the last step lands exactly on text.size().
  while (true) {
    end = text.find('\n', end) + 1;
    // The end of the text, or a blank line, which closes the "Commands:" list. This stops the
    // entry of the last command listed (repair) before "Options of every command:".
    if (end >= text.size() || text[end] == '\n') break;
    // The next command's first line: two spaces, then a lowercase letter. Continuation lines have
    // a space at text[end + 2], and option lines such as "  -e" have '-', so neither stops the
    // walk.
    if (text.compare(end, 2, "  ") == 0 && text[end + 2] >= 'a' && text[end + 2] <= 'z') break;
  }
  // The two leading spaces are dropped so that "list ARCHIVE ..." follows "Usage: tarvex-cli "
  // directly. The slice keeps its final newline and the further indent of its other lines.
  return "Usage: tarvex-cli " + text.substr(start + 2, end - start - 2) +
         "\nThe options every command takes, the patterns and the exit status:\n"
         "tarvex-cli --help.\n";
}

}  // namespace tarvex::cli

// The command word picks a handler. Help and version are answered before any handler runs, and
// every exception a handler lets out is turned into an exit status here rather than ending the
// process uncaught.
int main(int argc, char** argv) {
  using namespace tarvex::cli;
  // Without a command this is a usage error: the text goes to standard error with the usage
  // status, whereas an explicit --help prints it to standard output and exits 0.
  if (argc < 2) {
    std::fputs(Usage().c_str(), stderr);
    return kExitUsage;
  }
  std::string command = argv[1];
  // The word help is accepted too, but only as the first argument; after a command, only -h and
  // --help count.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(Usage().c_str(), stdout);
    return kExitOk;
  }
  if (command == "--version" || command == "-V") {
    std::printf("tarvex-cli %s\n", TARVEX_VERSION);
    return kExitOk;
  }
  // Built once, on the first call; each entry binds a command word to the function that runs it
  // with the remaining arguments.
  static const std::map<std::string, std::function<int(const Args&)>> kCommands = {
      {"list", CmdList}, {"extract", CmdExtract}, {"test", CmdTest},     {"add", CmdAdd},
      {"sfx", CmdSfx},   {"delete", CmdDelete},   {"repair", CmdRepair}, {"comment", CmdComment}};
  auto it = kCommands.find(command);
  // An unknown command fails before the family is set, which is harmless because the usage status
  // is the same for both families.
  if (it == kCommands.end()) return UsageError("unknown command '" + command + "'");
  // Everything after the command word, options and names alike, in their order.
  const Args args(argv + 2, argv + argc);
  // Help is answered before the command touches any file, so "tarvex-cli add x.zip --help" creates
  // nothing.
  if (AsksForHelp(args)) {
    std::fputs(CommandHelp(command).c_str(), stdout);
    return kExitOk;
  }
  // list, test and extract read an archive and follow the unzip-style column; every other command
  // here (add, sfx, delete, repair, comment) writes and follows the zip-style column.
  const bool reading = command == "list" || command == "test" || command == "extract";
  // Must come before the handler runs: the one-argument ExitStatus, used by the handlers and by
  // the last return below, reads this setting, which is Reading until set.
  SetCommandFamily(reading ? CommandFamily::Reading : CommandFamily::Writing);
  try {
    return it->second(args);
  } catch (const tarvex::Exception& e) {
    Error(e.Message());
    return ExitStatus(OutcomeOf(e, InterruptGuard::Interrupted()));
  } catch (const std::exception& e) {
    Error(e.what());
  }
  // Reached only after a standard exception other than tarvex::Exception: Failed gives 3 for the
  // reading commands and 1 for the writing ones.
  return ExitStatus(Outcome::Failed);
}
