// lindqvar-max on labelled tables: the three files have header lines of names.
//
//   lindqvar-max --permutations N [--adjust holm|bonferroni|bh|none] [--tail two|observed]
//                [--model max|1|2|3|4] [--categorical NAME,...] [--presence]
//                [--output FILE] [--csv FILE] COMMUNITY TRAITS HABITAT
//
// Every option also takes the form --name=value; "--" ends the options. --categorical may be
// given more than once; its names are columns of TRAITS or HABITAT.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "stats/adjust.h"
#include "tables/analysis_result.h"

namespace lqmax {

struct TableOptions {
  long long permutations = 0;
  lq::Adjustment adjustment = lq::Adjustment::Holm;
  lq::tables::Tail tail = lq::tables::Tail::Two;
  lq::tables::ModelChoice model = lq::tables::ModelChoice::Max;
  std::vector<std::string> categorical;
  bool presence = false;
  std::string output = "results.txt";
  std::string csv;
  std::array<std::string, 3> files;  // community, traits, habitat
};

// The file arguments of a command line (what is neither an option nor an option's value).
std::vector<std::string> fileArguments(const std::vector<std::string>& args);

// True when the files are labelled tables; a Failure when some are and some are not.
bool labelledTablesGiven(const std::vector<std::string>& args);

TableOptions parseTableOptions(const std::vector<std::string>& args);

// The whole run on labelled tables; returns the exit status.
int runTableMode(const std::vector<std::string>& args);

extern const char* const kTableUsage;

}  // namespace lqmax
