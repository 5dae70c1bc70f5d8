// Whether two names reach the same file, so that an output never replaces an input.
#pragma once

#include <string>

namespace lqmax {

// The same file under two spellings, whether it exists yet or not.
bool sameFile(const std::string& x, const std::string& y);

}  // namespace lqmax
