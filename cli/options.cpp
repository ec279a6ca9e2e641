// SPDX-License-Identifier: MIT
#include "cli/options.h"

namespace tarvex::cli {

// Parse makes one pass over args, and values_ and positional_ keep growing across calls. ParseLong
// and ParseShort may advance i past a value they take, so the loop's ++i then skips that value.
bool Options::Parse(const std::vector<std::string>& args) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is shorter than 2 and so is positional, like any word not starting with '-'.
    // After "--", even "-x" is positional.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      positional_.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (!(a[1] == '-' ? ParseLong(args, i) : ParseShort(args, i))) {
      return false;
    }
  }
  return true;
}

// "--name", "--name=value" or "--name value".
bool Options::ParseLong(const std::vector<std::string>& args, size_t& i) {
  const std::string& a = args[i];
  // With no '=', eq is npos and substr keeps the whole argument: "--level=9" gives name "--level",
  // while "--quiet" stays "--quiet".
  const size_t eq = a.find('=');
  const std::string name = a.substr(0, eq);
  if (flags_.count(name)) {
    if (eq != std::string::npos) {
      error_ = "option " + name + " takes no value";
      return false;
    }
    // A FlagAs flag is stored under its target: "--best" becomes "-l" = "12". The multimap appends
    // equal keys, so it keeps its place among "-l" values.
    if (auto it = flagValues_.find(name); it != flagValues_.end())
      values_.emplace(it->second.first, it->second.second);
    else
      values_.emplace(name, "");
    return true;
  }
  if (!valueOptions_.count(name)) {
    error_ = "unknown option " + name;
    return false;
  }
  if (eq != std::string::npos) {
    values_.emplace(name, a.substr(eq + 1));
    return true;
  }
  if (i + 1 >= args.size()) {
    error_ = "option " + name + " needs a value";
    return false;
  }
  // The next argument is taken even when it starts with '-': "--sort -q" gives "--sort" the value
  // "-q".
  values_.emplace(name, args[++i]);
  return true;
}

// "-x", "-xyz" (flags bundled), "-dDIR" or "-d DIR"; in a bundle, the first
// option that takes a value takes the rest of the argument ("-rl9").
bool Options::ParseShort(const std::vector<std::string>& args, size_t& i) {
  const std::string& a = args[i];
  for (size_t j = 1; j < a.size(); ++j) {
    const std::string name{'-', a[j]};
    // Digits are checked before flags. With DigitsAs("-l"), "-12" stores "1" then "2", and
    // Value("-l") returns "2".
    if (!digitTarget_.empty() && a[j] >= '0' && a[j] <= '9') {
      values_.emplace(digitTarget_, std::string(1, a[j]));
    } else if (flags_.count(name)) {
      values_.emplace(name, "");
    } else if (valueOptions_.count(name)) {
      // In "-rl9", 'r' is a flag and 'l' takes "9". The early return ends the bundle.
      if (j + 1 < a.size()) {
        values_.emplace(name, a.substr(j + 1));
      } else if (i + 1 < args.size()) {
        values_.emplace(name, args[++i]);
      } else {
        error_ = "option " + name + " needs a value";
        return false;
      }
      return true;
    } else {
      error_ = "unknown option " + name + (a.size() > 2 ? " in " + a : "");
      return false;
    }
  }
  return true;
}

std::optional<std::string> Options::Value(const std::string& name) const {
  auto range = values_.equal_range(name);
  if (range.first == range.second) return std::nullopt;
  // Equal keys stay in insertion order, so the last one in the range is the one given last.
  return std::prev(range.second)->second;  // the last one given wins
}

std::vector<std::string> Options::Values(const std::string& name) const {
  std::vector<std::string> out;
  auto range = values_.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

}  // namespace tarvex::cli
