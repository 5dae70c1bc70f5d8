// The lines that open a results file: the names of the input files and the class lines.
#pragma once

#include <string>

#include "base/texts.h"
#include "base/workspace.h"

namespace lq {

// "Matrix A = " and the name in exactly 32 columns (bytes): cut or padded with blanks.
std::string headerLine(Language lang, char letter, const std::string& name);

// The class count of a nominal variable: the largest integer part of its codes, 0 at least.
// It stays a real so that a huge code shows as asterisks instead of overflowing.
double largestClassCode(const double* codes, int count, int stride);
// The same for the coded variable of the data: B's one column ('B', method 5) or C's one row
// ('C', method 6).
double largestClassCode(const Observed& obs, char letter);

// "Variable B:" with the count in 3 columns and " classes".
std::string classLine(char letter, double classes);

}  // namespace lq
