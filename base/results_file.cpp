#include "base/results_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/errors.h"

namespace lq {

ResultsFile::~ResultsFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void ResultsFile::open(const std::string& name) {
  name_ = name;
  file_ = std::fopen(name.c_str(), "w");
  if (file_ == nullptr)
    throw Failure{"cannot create the results file \"" + printable(name, 80) +
                  "\": " + std::strerror(errno)};
}

void ResultsFile::line(const std::string& text) {
  if (file_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fputc('\n', file_);
}

void ResultsFile::close() {
  if (file_ == nullptr) return;
  std::FILE* f = file_;
  file_ = nullptr;
  const bool written = std::fflush(f) == 0 && !std::ferror(f);
  const int saved = errno;
  if (written) fsync(fileno(f));
  if (std::fclose(f) != 0 || !written)
    throw Failure{"could not write the results file \"" + printable(name_, 80) +
                  "\": " + std::strerror(written ? errno : saved)};
}

}  // namespace lq
