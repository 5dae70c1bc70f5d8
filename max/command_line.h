// The command line of lindqvar-max as both its modes read it: file arguments, "--" ending the
// options, options as --name=value or --name value, and the values the two modes share.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "stats/adjust.h"
#include "stats/tails.h"

namespace lqmax {

enum class Takes { Nothing, Value, FileName };

struct OptionReader {
  // Called with each option's name before its value is read (hasValue: written --name=value);
  // says what the option takes, or throws a Failure to refuse it.
  std::function<Takes(const std::string& name, bool hasValue)> named;
  // Called with each option that takes a value, and its value.
  std::function<void(const std::string& name, const std::string& value)> valued;
};

// The file arguments, in order. `strict`: an option without its value, or a file name that
// looks like an option, is a Failure; otherwise the scan only sorts the arguments.
std::vector<std::string> scanArguments(const std::vector<std::string>& args,
                                       const OptionReader& reader, bool strict = true);

// The values of --adjust and --tail, and of the file names of --output and --csv.
lq::Adjustment adjustmentOption(const std::string& value);
lq::Tail tailOption(const std::string& value);
std::string fileNameOption(const std::string& name, const std::string& value);

// A Failure unless there are three files; `roles` names them ("A, B and C").
std::array<std::string, 3> threeFiles(const std::vector<std::string>& files, const char* roles);

}  // namespace lqmax
