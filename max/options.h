// The command line of lindqvar-max.
//
//   lindqvar-max --method M --permutations N [--adjust holm|bonferroni|bh|none]
//                [--tail two|observed] [--output FILE] [--csv FILE] [--dims n1,n2,n3,n4]
//                A.txt B.txt C.txt
//
// Every option also takes the form --name=value. "--" ends the options, so a file name may
// begin with a dash. Anything the program cannot run from is a Failure saying what is wrong.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "max/adjust.h"
#include "stats/tails.h"

namespace lqmax {

struct Dimensions {
  int n1 = 0, n2 = 0, n3 = 0, n4 = 0;  // species, stations, habitat variables, behaviours
};

struct Options {
  bool help = false;
  bool version = false;
  int method = 0;        // 1..6
  int permutations = 0;  // 1 or more
  Adjustment adjustment = Adjustment::Holm;
  lq::Tail tail = lq::Tail::Two;
  std::string output = "results.txt";
  std::string csv;                      // empty: no CSV
  std::optional<Dimensions> dims;       // empty: counted from the files
  std::array<std::string, 3> files;     // A, B, C
};

// `args` are the arguments after the program name. --help and --version win over everything
// else on the line, so they work even beside a mistake.
Options parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace lqmax
