#include "dialogue/export_inflated.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/fields.h"
#include "base/texts.h"

namespace lq {

namespace {

// Creates the file only if no file of that name exists, even one made at the same moment.
std::FILE* createNew(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) {
    if (errno == EEXIST)
      throw Failure{"the inflated matrix file \"" + printable(name, 80) +
                    "\" already exists; it was left untouched"};
    throw Failure{"cannot create the inflated matrix file \"" + printable(name, 80) +
                  "\": " + std::strerror(errno)};
  }
  std::FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) {
    ::close(fd);
    throw Failure{"cannot write the inflated matrix file \"" + printable(name, 80) + "\""};
  }
  return f;
}

}  // namespace

void exportInflated(RunContext& run) {
  const Observed& obs = run.ws.obs;
  const Language lang = obs.lang;
  for (;;) {
    run.console.line(lineOf(tr(Text::ExportQuestion, lang)));
    run.console.line(lineOf(tr(Text::ExportChoices, lang)));
    run.console.flush();
    const int answer = run.answers.wholeNumber(tr(Text::ExportQuestion, lang));
    if (answer == 0) return;
    if (answer == 1) break;
  }
  run.console.line(lineOf(tr(Text::ExportName, lang)));
  const std::string name = askFileName(run, tr(Text::ExportName, lang));
  std::FILE* f = createNew(name);

  int rows = 0;
  int writeError = 0;  // errno of the first write that failed
  std::vector<double> row(static_cast<std::size_t>(obs.n3 + obs.n4));
  for (int i = 0; i < obs.n1 && writeError == 0; ++i)
    for (int j = 0; j < obs.n2 && writeError == 0; ++j) {
      if (obs.A[i][j] != 1.0) continue;
      ++rows;
      int n = 0;
      for (int k = 0; k < obs.n3; ++k) row[n++] = obs.C[k][j];
      for (int k = 0; k < obs.n4; ++k) row[n++] = obs.B[i][k];
      std::string text;
      for (int v = 0; v < n; ++v) {
        if (v > 0 && v % 10 == 0) text += '\n';
        text += realField(row[v], 8, 2);
      }
      text += '\n';
      if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) writeError = errno;
    }
  if (writeError == 0 && std::fflush(f) != 0) writeError = errno;
  if (writeError == 0 && fsync(fileno(f)) != 0 && errno != EINVAL) writeError = errno;
  if (std::fclose(f) != 0 && writeError == 0) writeError = errno;
  if (writeError != 0) {
    // The file is this run's own (it did not exist): a part of it would only block the retry.
    std::remove(name.c_str());
    throw Failure{"could not write the inflated matrix file \"" + printable(name, 80) +
                  "\": " + std::strerror(writeError) + "; the part written was removed"};
  }

  // This line starts with the count's field, not with an extra blank.
  run.console.line(intField(rows, 6) + tr(Text::ExportRows, lang) + intField(obs.n3, 2) +
                   tr(Text::ExportFirst, lang) + intField(obs.n4, 2) + tr(Text::ExportCol, lang));
}

}  // namespace lq
