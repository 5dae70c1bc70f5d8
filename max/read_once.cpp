/*
 * Hands out the text of a stream by path, reading it at most once per run.
 */
#include "max/read_once.h"

#include <sys/stat.h>

#include <map>
#include <optional>

#include "base/errors.h"
#include "input/labelled_table.h"

namespace lqmax {

const std::string* streamText(const std::string& path) {
  // A failed read is kept too, as nullopt, so it is not tried again. Map entries do not move, so
  // returned pointers stay valid.
  static std::map<std::string, std::optional<std::string>> kept;
  if (const auto it = kept.find(path); it != kept.end()) return it->second ? &*it->second : nullptr;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return nullptr;
  std::optional<std::string> text;
  try {
    text = lq::tables::readTableText(path);
  } catch (const lq::Failure&) {
  }
  const auto& entry = kept.emplace(path, std::move(text)).first->second;
  return entry ? &*entry : nullptr;
}

}  // namespace lqmax
