#include "cli/options.h"

namespace tarvex::cli {

bool Options::Parse(const std::vector<std::string>& args) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      positional_.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = a, value;
    bool inlineValue = false;
    if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inlineValue = true;
    }
    if (flags_.count(name)) {
      if (inlineValue) {
        error_ = "option " + name + " takes no value";
        return false;
      }
      values_.emplace(name, "");
    } else if (valueOptions_.count(name)) {
      if (!inlineValue) {
        if (i + 1 >= args.size()) {
          error_ = "option " + name + " needs a value";
          return false;
        }
        value = args[++i];
      }
      values_.emplace(name, value);
    } else {
      error_ = "unknown option " + a;
      return false;
    }
  }
  return true;
}

std::optional<std::string> Options::Value(const std::string& name) const {
  auto range = values_.equal_range(name);
  if (range.first == range.second) return std::nullopt;
  return std::prev(range.second)->second;  // the last one given wins
}

std::vector<std::string> Options::Values(const std::string& name) const {
  std::vector<std::string> out;
  auto range = values_.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

}  // namespace tarvex::cli
