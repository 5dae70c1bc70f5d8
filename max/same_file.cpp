/*
 * Compares two names as text, then as existing files, then as resolved paths.
 */
#include "max/same_file.h"

#include <filesystem>

namespace lqmax {

bool sameFile(const std::string& x, const std::string& y) {
  namespace fs = std::filesystem;
  if (x == y) return true;
  std::error_code ec;
  if (fs::equivalent(x, y, ec)) return true;
  std::error_code ex, ey;
  // Resolves the part that exists, so outputs not yet created compare too.
  const fs::path px = fs::weakly_canonical(fs::absolute(x, ex), ex),
                 py = fs::weakly_canonical(fs::absolute(y, ey), ey);
  return !ex && !ey && px == py;
}

}  // namespace lqmax
