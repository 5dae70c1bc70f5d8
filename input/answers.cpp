#include "input/answers.h"

#include <charconv>

#include "base/errors.h"

namespace lq {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool endsToken(char c) { return isBlank(c) || c == ','; }
}  // namespace

bool Answers::nextLine(std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(in_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool parseWholeNumber(const std::string& token, int& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;
  if (first == last || (*first == '-' && first + 1 == last)) return false;
  // from_chars takes a '-' of its own: after a '+' only digits may follow ("++5", "+-5").
  if (*first == '+' || (*first == '-' && first != token.data())) return false;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last;
}

void Answers::wholeNumbers(int count, int* values, const char* question) {
  std::string line;
  std::size_t pos = 0;
  bool haveLine = false;
  bool afterComma = false;  // a comma since the last number, on this line
  for (int n = 0; n < count; ++n) {
    // Find the start of the next token, reading further lines as needed.
    for (;;) {
      if (!haveLine) {
        if (!nextLine(line))
          throw Failure{std::string("end of console input at the question \"") + question + "\""};
        haveLine = true;
        pos = 0;
        afterComma = false;
      }
      while (pos < line.size() && isBlank(line[pos])) ++pos;
      if (pos == line.size()) {
        haveLine = false;
        continue;
      }
      if (line[pos] == ',') {
        if (afterComma || n == 0)
          throw Failure{std::string("empty answer between commas at the question \"") + question +
                        "\""};
        afterComma = true;
        ++pos;
        continue;
      }
      break;
    }
    const std::size_t start = pos;
    while (pos < line.size() && !endsToken(line[pos])) ++pos;
    const std::string token = line.substr(start, pos - start);
    if (!parseWholeNumber(token, values[n]))
      throw Failure{"the answer \"" + printable(token) + "\" to the question \"" + question +
                    "\" is not a whole number"};
    afterComma = false;
  }
}

std::string Answers::fileName(const char* question) {
  std::string line;
  if (!nextLine(line))
    throw Failure{std::string("end of console input at the question \"") + question + "\""};
  if (line.size() > 79) line.resize(79);
  while (!line.empty() && isBlank(line.back())) line.pop_back();
  return line;
}

}  // namespace lq
