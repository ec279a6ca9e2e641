// A small command-line parser: options with and without values, and the
// positional arguments in order. "--" ends the options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvex::cli {

class Options {
 public:
  // valueOptions take a value ("-d DIR", "--sort=name"); flags take none.
  Options(std::set<std::string> valueOptions, std::set<std::string> flags)
      : valueOptions_(std::move(valueOptions)), flags_(std::move(flags)) {}
  // Returns false and sets error() for an unknown option or a missing value.
  bool Parse(const std::vector<std::string>& args);
  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
  // Every value of an option that may repeat, in order.
  std::vector<std::string> Values(const std::string& name) const;
  const std::vector<std::string>& Positional() const { return positional_; }
  const std::string& error() const { return error_; }

 private:
  std::set<std::string> valueOptions_, flags_;
  std::multimap<std::string, std::string> values_;
  std::vector<std::string> positional_;
  std::string error_;
};

}  // namespace tarvex::cli
