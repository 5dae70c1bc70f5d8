/*
 * Writes whole lines and a progress line to one stream. The progress line has no newline until
 * progressEnd, so it is flushed at each change.
 */
#include "dialogue/console.h"

#include "base/build_config.h"

namespace lq {

void Console::put(const std::string& text) {
  // An empty text skips nothing, which keeps the unsigned size from wrapping below zero.
  const std::size_t skip = kBuild.carriageControl && !text.empty() ? 1 : 0;
  std::fwrite(text.data() + skip, 1, text.size() - skip, out_);
}

void Console::line(const std::string& text) {
  put(text);
  std::fputc('\n', out_);
}

void Console::progressStart(const std::string& text) {
  put(text);
  std::fflush(out_);
}

void Console::progressRewrite(const std::string& text) {
  std::fputc('\r', out_);
  put(text);
  std::fflush(out_);
}

void Console::progressEnd() { std::fputc('\n', out_); }

void Console::flush() { std::fflush(out_); }

}  // namespace lq
