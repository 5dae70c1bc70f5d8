// --lang fr: the same run with every text in French. The French of each line is the one the
// program's texts give beside the English; the numbers must not change with the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using lqtest::TempDir;

// A run of examples/tiny, method 2, model 1, 99 permutations, no export.
const char kAnswers[] = "2\n4 3 1 2\nresults.txt\na.txt\nb.txt\nc.txt\n1\n99\n0\n";

// What a run leaves behind. Both texts are copied out of the run, so a test can hold two runs side
// by side after their directories have gone out of scope.
struct TinyRun {
  lqtest::RunResult console;
  std::string results;
};

TinyRun runTiny(const std::vector<std::string>& args) {
  // Each call has a directory of its own, so the English and the French run can both write
  // results.txt without touching each other's file.
  TempDir dir;
  // The path is built by joining adjacent string literals, so LQ_SOURCE_DIR must expand to a
  // quoted literal. The three files are the ones kAnswers names.
  dir.copyFrom(LQ_SOURCE_DIR "/examples/tiny", {"a.txt", "b.txt", "c.txt"});
  TinyRun r;
  // The answers are the same for every run; only the command-line arguments differ, so a
  // difference in output comes from the language option or from the clock.
  r.console = lqtest::runExecutable(dir, kAnswers, {}, args);
  // This name is the third line of kAnswers; change both together.
  r.results = dir.read("results.txt");
  return r;
}

// The clock readings and the elapsed time differ from run to run.
std::vector<std::string> withoutTimes(const std::string& text) {
  // The second pattern stops at "sec", so one expression serves both "seconds" and "secondes". It
  // keeps the colon as $1 and " sec" as $2 and takes in the blanks between: " Real time spent:
  // 0.02 seconds" becomes " Real time spent: # seconds". The width of the number therefore does
  // not matter either.
  static const std::regex time(" Time:[0-9:]{8}"), spent("(:) +[0-9.]+( sec)");
  std::vector<std::string> out;
  for (const std::string& line : lqtest::lines(text))
    out.push_back(std::regex_replace(std::regex_replace(line, time, " Time:hh:mm:ss"), spent,
                                     "$1 #$2"));
  // The result is a list of lines rather than one text, because inFrench looks up whole lines.
  return out;
}

// Each English line of the run and what stands for it in French (an empty line comes first in
// French before the question of the dimensions).
const std::map<std::string, std::vector<std::string>> kFrench = {
    {" Computing fourth-corner statistics (Quorvand et al., Ecology, 1996).",
     {" Calcul des statistiques du quatrieme coin (Quorvand et al., Ecology, 1996.)."}},
    {" The data files must be presented as follows:",
     {" Les donnees doivent etre presentees comme suit:"}},
    {" Matrix A (n1xn2): rows = species, col. = stations; 0/1 only.",
     {" Matrice A (n1xn2): lignes = esp., col. = stat.; 0/1 seulement."}},
    {" Matrix B (n1xn4): rows = species, col. = behaviours.",
     {" Matrice B (n1xn4): lignes = especes, col. = comportements."}},
    {" Matrix C (n3xn2): rows = habitat var., col. = stations.",
     {" Matrice C (n3xn2): lignes = var. d'habitat, col. = stations."}},
    {" Choose a computation method:", {" Choisir une methode de calcul:"}},
    {" (1) B and C = nominal var. (disjunctive coding): contingency",
     {" (1) B et C = var. nominales (codage disjonctif): contingence"}},
    {" (2) Correlations between B and C (several quantitative var.)",
     {" (2) Correlations entre B et C (plusieurs var. quantitatives)"}},
    {" (3) F: B= nominal (disjunctive coding), C= 1 quantitative var.",
     {" (3) F: B= nominale (codage disjonctif), C= 1 var. quantitative"}},
    {" (4) F: B= 1 quantitative var., C= nominal (disjunctive coding)",
     {" (4) F: B= 1 var. quantitative, C= nominale (codage disjonctif)"}},
    {" (5) F: B= 1 nominal var. (1 column), C= 1 quantitative var.",
     {" (5) F: B= 1 var. nominale (1 colonne), C= 1 var. quantitative"}},
    {" (6) F: B= 1 quantitative var., C= 1 nominal var. (1 row only)",
     {" (6) F: B= 1 var. quantitative, C= 1 var. nominale (1 ligne)"}},
    {" (0) Quit the program.", {" (0) Quitter le programme."}},
    {" Type n1, n2, n3, n4.", {"", " Tapez n1, n2, n3, n4."}},
    {" Name to be given to the file of results ?", {" Nom du fichier des resultats ?"}},
    {" Name of input data file A (n1xn2) ?", {" Nom du fichier de donnees A (n1xn2) ?"}},
    {" Name of input data file B (n1xn4) ?", {" Nom du fichier de donnees B (n1xn4) ?"}},
    {" Name of input data file C (n3xn2) ?", {" Nom du fichier de donnees C (n3xn2) ?"}},
    {" The input data matrices have been read.", {" Fin de la lecture des matrices."}},
    {" Permutation model? (1 to 4; see Ecology paper)",
     {" Modele de permutation? (1 a 4; voir l'article Ecology)"}},
    {" (1) Permute columns, independently within each row of A",
     {" (1) Permuter les colonnes separement pour chaque ligne de A"}},
    {" (2) Permute whole columns of A at random", {" (2) Permuter les colonnes entieres de A"}},
    {" (3) Permute rows, independently within each column of A",
     {" (3) Permuter les lignes separement pour chaque colonne de A"}},
    {" (4) Permute whole rows of A at random", {" (4) Permuter les lignes entieres de A"}},
    {" How many permutations? (ex. 99, 999, 9999...)",
     {" Combien de permutations? (ex. 99, 999, 9999...)"}},
    {" Real time spent: # seconds", {" Duree reelle du calcul: # secondes"}},
    {" Write the inflated data matrix to a file?",
     {" Inscrire la matrice soufflee dans un fichier?"}},
    {" (0) No, (1) Yes.", {" (0) Non, (1) Oui."}},
    {" End of the program.", {" Fin du programme."}},
    // The results file.
    {" Matrix A = a.txt                           ", {" Matrice A = a.txt                           "}},
    {" Matrix B = b.txt                           ", {" Matrice B = b.txt                           "}},
    {" Matrix C = c.txt                           ", {" Matrice C = c.txt                           "}},
    {" Computing method 2.  Permutation method 1.  N. permutations =   99.",
     {" Calcul: methode 2.  Permutations: methode 1.  N. permutations =   99."}},
    {" One-tailed test in tail of statistic D(i,j).",
     {" Tests unilateral dans la queue de la statistique D(i,j)."}},
    {" Probabilities include the Hope correction (true value in EQ).",
     {" Probabilites incluent la correction de Hope (la vraie dans EQ)"}},
    {" Total number of observations =     6.", {" Nombre total d'observations =     6."}},
};

// Builds the text expected of the French run from the lines of the English one, keeping their
// order. The lookup takes whole lines, trailing blanks included, so the lines must already have
// gone through withoutTimes: the key for the elapsed time holds "#", not a number.
std::vector<std::string> inFrench(const std::vector<std::string>& english) {
  std::vector<std::string> out;
  for (const std::string& line : english) {
    const auto f = kFrench.find(line);
    // A line outside the table is expected unchanged. This is how the numbers are checked, and it
    // also means that a text which differs in French but has no entry here makes the comparison
    // fail.
    if (f == kFrench.end()) {
      out.push_back(line);
    } else {
      // One English line can stand for several French ones: " Type n1, n2, n3, n4." adds an empty
      // line and then the question, so the result may be longer than the input.
      out.insert(out.end(), f->second.begin(), f->second.end());
    }
  }
  return out;
}

// Runs the same data twice, translates the English output through kFrench and requires the French
// output to equal it line by line.
TEST(French, AWholeRunShowsAndWritesEveryTextInFrenchWithTheSameNumbers) {
  const TinyRun english = runTiny({});
  const TinyRun french = runTiny({"--lang", "fr"});
  // A failed run ends the test here and shows its error output, rather than a long list of
  // differing lines.
  ASSERT_EQ(english.console.status, 0) << english.console.err;
  ASSERT_EQ(french.console.status, 0) << french.console.err;
  EXPECT_EQ(french.console.err, "");

  // The masked English lines serve twice: to check that the table is used, and as the source of
  // the expected French.
  const std::vector<std::string> englishConsole = withoutTimes(english.console.out);
  const std::vector<std::string> englishResults = withoutTimes(english.results);
  // The run must meet every text of the table, or the comparison below proves little.
  for (const auto& [line, translation] : kFrench) {
    // Some texts appear on the console and others in the results file, so one occurrence in either
    // is enough.
    const bool met = std::count(englishConsole.begin(), englishConsole.end(), line) +
                         std::count(englishResults.begin(), englishResults.end(), line) >
                     0;
    // EXPECT lets the loop go on, so one run lists every table entry that was not met.
    EXPECT_TRUE(met) << "the English run has no line \"" << line << "\"";
  }
  // Comparing whole vectors also checks the number and the order of the lines, so a line missing
  // or added in French fails too.
  EXPECT_EQ(withoutTimes(french.console.out), inFrench(englishConsole));
  EXPECT_EQ(withoutTimes(french.results), inFrench(englishResults));
}

// Naming English must change nothing: apart from the masked times, console and results file must
// equal those of a run without arguments.
TEST(French, EnglishIsTheDefaultAndCanBeNamed) {
  const TinyRun byDefault = runTiny({});
  const TinyRun named = runTiny({"--lang", "en"});
  ASSERT_EQ(named.console.status, 0) << named.console.err;
  EXPECT_EQ(withoutTimes(named.console.out), withoutTimes(byDefault.console.out));
  EXPECT_EQ(withoutTimes(named.results), withoutTimes(byDefault.results));
}

}  // namespace
