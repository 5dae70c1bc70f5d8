/*
 * Asks a numbered question until the answer is in range. The first of the lines is also the
 * question passed to wholeNumber, so the list must not be empty.
 */
#include "dialogue/menu.h"

#include "base/errors.h"

namespace lq {

int menuChoice(RunContext& run, std::initializer_list<Text> lines, int largest) {
  const Language lang = run.ws.obs.lang;
  const auto show = [&] {
    for (Text t : lines) run.console.line(lineOf(tr(t, lang)));
  };
  const char* question = tr(*lines.begin(), lang);
  show();
  int choice;
  for (;;) {
    run.console.flush();
    choice = run.answers.wholeNumber(question);
    if (choice >= 0 && choice <= largest) break;
    run.console.line(lineOf(tr(Text::WrongAnswer, lang)));
    show();
  }
  // Callers never see 0, since it leaves as an exception.
  if (choice == 0) throw StopMessage{tr(Text::EndOfProgram, lang)};
  return choice;
}

}  // namespace lq
