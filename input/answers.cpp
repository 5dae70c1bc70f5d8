/*
 * Turns typed console lines into whole numbers and file names, and throws a Failure that quotes
 * the question when input ends, cannot be read or does not fit. Both kinds of answer take their
 * text from one line reader, which also checks the encoding of the first line. Whole numbers may
 * be spread over several lines, while a file name is one line. Text left after the last number
 * wanted is dropped with its line, so the next question starts on a fresh one.
 */
#include "input/answers.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/errors.h"
#include "input/matrix_reader.h"

namespace lq {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool endsToken(char c) { return isBlank(c) || c == ','; }
}  // namespace

bool Answers::nextLine(std::string& line, const char* question) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(in_)) != EOF) {
    any = true;
    if (c == '\n') break;
    // Tested before the byte is added, so a line of exactly kMaxAnswerBytes still passes if its
    // line end comes next.
    if (line.size() == kMaxAnswerBytes)
      throw Failure{std::string("the answer to the question \"") + question +
                    "\" runs over more than " + std::to_string(kMaxAnswerBytes) +
                    " bytes without a line end"};
    line += static_cast<char>(c);
  }
  // A plain end of input is no error here: a last line without a line end is still returned, and
  // the result is false only when not one byte was read.
  if (c == EOF && std::ferror(in_)) {
    const int error = errno;
    if (error == EISDIR)
      throw Failure{std::string("standard input is a directory, not the answers (at the "
                                "question \"") + question + "\")"};
    throw Failure{std::string("cannot read console input at the question \"") + question +
                  "\": " + std::strerror(error)};
  }
  if (firstLine_ && any) {
    firstLine_ = false;
    const std::string problem = encodingProblem(line.data(), line.size());
    if (!problem.empty())
      throw Failure{"console input " + problem + " (at the question \"" + question +
                    "\"); give the answers as plain text"};
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool parseWholeNumber(const std::string& token, int& value, bool* outOfRange) {
  if (outOfRange != nullptr) *outOfRange = false;
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;
  if (first == last || (*first == '-' && first + 1 == last)) return false;
  // from_chars takes a '-' of its own: after a '+' only digits may follow ("++5", "+-5").
  if (*first == '+' || (*first == '-' && first != token.data())) return false;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // Too large a number counts as out of range only if digits run to the end: 99999999999 does,
  // 99999999999x is simply not a number.
  if (ec == std::errc::result_out_of_range && ptr == last && outOfRange != nullptr)
    *outOfRange = true;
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
        if (!nextLine(line, question))
          throw Failure{std::string("end of console input at the question \"") + question + "\""};
        haveLine = true;
        pos = 0;
        // Commas are judged line by line, so "3," followed by a line "4" gives 3 and 4.
        afterComma = false;
      }
      while (pos < line.size() && isBlank(line[pos])) ++pos;
      if (pos == line.size()) {
        haveLine = false;
        continue;
      }
      if (line[pos] == ',') {
        // With two numbers wanted, "3 , 4" passes, but ",3" fails at n == 0 and "3,,4" at its
        // second comma.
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
    bool outOfRange = false;
    if (!parseWholeNumber(token, values[n], &outOfRange))
      throw Failure{"the answer \"" + printable(token) + "\" to the question \"" + question +
                    (outOfRange ? "\" is out of range (whole numbers run from -2147483648 to "
                                  "2147483647)"
                                : "\" is not a whole number")};
    afterComma = false;
  }
}

std::string Answers::fileName(const char* question, bool* cut) {
  std::string line;
  if (!nextLine(line, question))
    throw Failure{std::string("end of console input at the question \"") + question + "\""};
  while (!line.empty() && isBlank(line.back())) line.pop_back();
  // Measured after trimming, so trailing blanks alone never report a cut. The resize can leave a
  // new blank at the end, hence the second trim.
  if (cut != nullptr) *cut = line.size() > kMaxNameBytes;
  if (line.size() > kMaxNameBytes) line.resize(kMaxNameBytes);
  while (!line.empty() && isBlank(line.back())) line.pop_back();
  return line;
}

}  // namespace lq
