// SPDX-License-Identifier: MIT
// The command-line parser of every command, with getopt_long's conventions:
// short options bundle ("-rq9"), a short option's value may be attached
// ("-dDIR") or follow ("-d DIR"), a long one's after '=' ("--level=9") or
// as the next argument; options and positional arguments mix in any order,
// "--" ends the options and "-" alone is a positional argument (standard
// input or output).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvex::cli {

class Options {
 public:
  // valueOptions take a value ("-d", "--sort"); flags take none. Short
  // options are "-" and one character.
  Options(std::set<std::string> valueOptions, std::set<std::string> flags)
      : valueOptions_(std::move(valueOptions)), flags_(std::move(flags)) {
    flags_.insert({"-q", "--quiet", "-v", "--verbose"});
  }
  // "-0" to "-9" as the value of the option target ("-9" is "-l 9").
  void DigitsAs(const std::string& target) { digitTarget_ = target; }
  // A flag that stands for a value of another option ("--best" is "-l 12"),
  // in its place among that option's values.
  void FlagAs(const std::string& flag, const std::string& target, const std::string& value) {
    flags_.insert(flag);
    flagValues_[flag] = {target, value};
  }
  // Returns false and sets error() for an unknown option or a missing value.
  bool Parse(const std::vector<std::string>& args);
  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
  // Every value of an option that may repeat, in order.
  std::vector<std::string> Values(const std::string& name) const;
  // -q/--quiet and -v/--verbose, which every command takes.
  bool Quiet() const { return Has("-q") || Has("--quiet"); }
  bool Verbose() const { return Has("-v") || Has("--verbose"); }
  const std::vector<std::string>& Positional() const { return positional_; }
  const std::string& error() const { return error_; }

 private:
  bool ParseLong(const std::vector<std::string>& args, size_t& i);
  bool ParseShort(const std::vector<std::string>& args, size_t& i);

  std::set<std::string> valueOptions_, flags_;
  std::string digitTarget_;
  std::map<std::string, std::pair<std::string, std::string>> flagValues_;
  std::multimap<std::string, std::string> values_;
  std::vector<std::string> positional_;
  std::string error_;
};

}  // namespace tarvex::cli
