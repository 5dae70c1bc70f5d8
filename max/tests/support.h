// Helpers of the lindqvar-max tests: scratch directories and runs of the two executables.
#pragma once

#include <string>
#include <vector>

#include "tests/program_run.h"
#include "tests/temp_dir.h"
#include "tests/text.h"

namespace maxtest {

using TempDir = lqtest::TempDir;

// Copies fixture files (max/tests/fixtures) into the directory.
void copyFixtures(const TempDir& dir, const std::vector<std::string>& names);

using Run = lqtest::RunResult;

// Runs `program` with `args` in `dir`, `input` on standard input; `env` holds NAME=VALUE.
Run runIn(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
          const std::string& input = "", const std::vector<std::string>& env = {});

Run runMax(const TempDir& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {});
// lindqvar's dialogue with these answers, one a line.
Run runLindqvar(const TempDir& dir, const std::vector<std::string>& answers,
                const std::vector<std::string>& env = {});

using lqtest::lines;

// The rows of a results table with this label, each as the text of its fields (its
// continuation lines joined), in the order of the file.
std::vector<std::string> tableRows(const std::string& results, const std::string& label);
// The 10-column fields of a row's text, blanks around them dropped.
std::vector<std::string> fields(const std::string& rowText);

}  // namespace maxtest
