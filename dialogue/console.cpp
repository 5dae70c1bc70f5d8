#include "dialogue/console.h"

#include "dialogue/build_config.h"
#include "dialogue/errors.h"

namespace lq {

void Console::put(const std::string& text) {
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

std::string printable(const std::string& bytes, std::size_t most) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789abcdef";
      shown += "\\x";
      shown += hex[c >> 4];
      shown += hex[c & 15];
    }
  }
  if (bytes.size() > most) shown += "...";
  return shown;
}

}  // namespace lq
