/*
 * Builds a display copy of raw bytes; the limit counts input bytes, so an escaped byte counts once
 * though it adds four characters.
 */
#include "base/errors.h"

namespace lq {

std::string printable(const std::string& bytes, std::size_t most) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789abcdef";
      shown += "\\x";
      // High half first: byte 0x0a becomes \x0a.
      shown += hex[c >> 4];
      shown += hex[c & 15];
    }
  }
  if (bytes.size() > most) shown += "...";
  return shown;
}

}  // namespace lq
