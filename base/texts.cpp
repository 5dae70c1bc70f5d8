/*
 * Holds the program's wording as a constant table and looks it up by identifier and language. A
 * caller passes a Text and a Language to tr, which uses the identifier's number directly as the
 * table index, so no search is made. That works only while the table and the enum run in step, and
 * two compile-time checks stop the build when they do not: one compares the lengths, the other
 * each position. The table never changes at run time, so concurrent lookups need no locking.
 */
#include "base/texts.h"

namespace lq {

namespace {

// One text in both languages. The id plays no part in the lookup; it is there so that the order
// check can compare each entry with its position.
struct Entry {
  Text id;
  // Both strings are literals, so the pointers stay valid for the whole run and nobody frees them.
  const char* english;
  const char* french;
};

// To add a text, put its enumerator before kCount and its entry at the same place here. Some
// entries are pieces of a longer line and carry the blanks that separate them from what stands
// beside them, so keep those blanks. The languages can split a line differently: English ends one
// piece with "C = first " where French ends it with "C = " and opens the next with " premieres
// col.", so such pieces must be translated as a set. The French is written without accents, which
// keeps the strings plain ASCII, one byte per character.
constexpr Entry kTexts[] = {
    {Text::BannerTitle,
     "Computing fourth-corner statistics (Quorvand et al., Ecology, 1996).",
     "Calcul des statistiques du quatrieme coin (Quorvand et al., Ecology, 1996.)."},
    {Text::DataFormat, "The data files must be presented as follows:",
     "Les donnees doivent etre presentees comme suit:"},
    {Text::MatrixAFormat, "Matrix A (n1xn2): rows = species, col. = stations; 0/1 only.",
     "Matrice A (n1xn2): lignes = esp., col. = stat.; 0/1 seulement."},
    {Text::MatrixBFormat, "Matrix B (n1xn4): rows = species, col. = behaviours.",
     "Matrice B (n1xn4): lignes = especes, col. = comportements."},
    {Text::MatrixCFormat, "Matrix C (n3xn2): rows = habitat var., col. = stations.",
     "Matrice C (n3xn2): lignes = var. d'habitat, col. = stations."},
    {Text::MethodMenu, "Choose a computation method:", "Choisir une methode de calcul:"},
    {Text::Method1, "(1) B and C = nominal var. (disjunctive coding): contingency",
     "(1) B et C = var. nominales (codage disjonctif): contingence"},
    {Text::Method2, "(2) Correlations between B and C (several quantitative var.)",
     "(2) Correlations entre B et C (plusieurs var. quantitatives)"},
    {Text::Method3, "(3) F: B= nominal (disjunctive coding), C= 1 quantitative var.",
     "(3) F: B= nominale (codage disjonctif), C= 1 var. quantitative"},
    {Text::Method4, "(4) F: B= 1 quantitative var., C= nominal (disjunctive coding)",
     "(4) F: B= 1 var. quantitative, C= nominale (codage disjonctif)"},
    {Text::Method5, "(5) F: B= 1 nominal var. (1 column), C= 1 quantitative var.",
     "(5) F: B= 1 var. nominale (1 colonne), C= 1 var. quantitative"},
    {Text::Method6, "(6) F: B= 1 quantitative var., C= 1 nominal var. (1 row only)",
     "(6) F: B= 1 var. quantitative, C= 1 var. nominale (1 ligne)"},
    {Text::QuitProgram, "(0) Quit the program.", "(0) Quitter le programme."},
    {Text::WrongAnswer, "Wrong answer. Try again...", "Mauvaise reponse. Reprenons..."},
    {Text::EndOfProgram, "End of the program.", "Fin du programme."},
    {Text::TypeDimensions, "Type n1, n2, n3, n4.", "Tapez n1, n2, n3, n4."},
    {Text::DimensionNotPositive, "Wrong answer: dimension <= 0. Try again...",
     "Mauvaise reponse: dimension <= 0. Reprenons..."},
    {Text::MatrixTooLarge, "Matrix too large. Redimension the program.",
     "Matrice trop grande. Redimensionnez le programme."},
    {Text::ResultsName, "Name to be given to the file of results ?",
     "Nom du fichier des resultats ?"},
    {Text::InputAName, "Name of input data file A (n1xn2) ?",
     "Nom du fichier de donnees A (n1xn2) ?"},
    {Text::InputBName, "Name of input data file B (n1xn4) ?",
     "Nom du fichier de donnees B (n1xn4) ?"},
    {Text::InputCName, "Name of input data file C (n3xn2) ?",
     "Nom du fichier de donnees C (n3xn2) ?"},
    {Text::MatricesRead, "The input data matrices have been read.",
     "Fin de la lecture des matrices."},
    {Text::MatrixWord, "Matrix", "Matrice"},
    {Text::TooManyClassesB, "Too many classes in B. Redimension the program.",
     "Trop de classes dans B. Redimensionnez le programme."},
    {Text::TooManyClassesC, "Too many classes in C. Redimension the program.",
     "Trop de classes dans C. Redimensionnez le programme."},
    {Text::ModelMenu, "Permutation model? (1 to 4; see Ecology paper)",
     "Modele de permutation? (1 a 4; voir l'article Ecology)"},
    {Text::Model1, "(1) Permute columns, independently within each row of A",
     "(1) Permuter les colonnes separement pour chaque ligne de A"},
    {Text::Model2, "(2) Permute whole columns of A at random",
     "(2) Permuter les colonnes entieres de A"},
    {Text::Model3, "(3) Permute rows, independently within each column of A",
     "(3) Permuter les lignes separement pour chaque colonne de A"},
    {Text::Model4, "(4) Permute whole rows of A at random",
     "(4) Permuter les lignes entieres de A"},
    {Text::HowManyPermutations, "How many permutations? (ex. 99, 999, 9999...)",
     "Combien de permutations? (ex. 99, 999, 9999...)"},
    {Text::SettingsMethod, "Computing method", "Calcul: methode"},
    {Text::SettingsModel, ".  Permutation method", ".  Permutations: methode"},
    {Text::SettingsPermutations, ".  N. permutations =", ".  N. permutations ="},
    {Text::RealTimeSpent, "Real time spent:", "Duree reelle du calcul:"},
    {Text::Seconds, " seconds", " secondes"},
    {Text::PreambleHomogeneity1, "D(i,j) = homogeneity statistic = Var(within)/Var(total),",
     "D(i,j) = statistique d'homogeneite = Var(intra)/Var(totale),"},
    {Text::PreambleHomogeneity2, "one-tailed test in left-hand tail. If a permutation produces",
     "test unilateral dans la queue de gauche. Si une permutation"},
    {Text::PreambleHomogeneity3, "0 or 1 observation in a group the homogeneity statistic cannot",
     "produit 0 ou 1 observation dans un groupe, l'homogeneite ne"},
    {Text::PreambleHomogeneity4, "be computed; this result is eliminated from the permutations.",
     "peut etre calculee; ce resultat est elimine des permutations."},
    {Text::PreambleOneTailed, "One-tailed test in tail of statistic D(i,j).",
     "Tests unilateral dans la queue de la statistique D(i,j)."},
    {Text::PreambleHope, "Probabilities include the Hope correction (true value in EQ).",
     "Probabilites incluent la correction de Hope (la vraie dans EQ)"},
    {Text::TotalObservations, "Total number of observations =", "Nombre total d'observations ="},
    // The next three carry the line's own leading blank.
    {Text::WarningTotal, " *** Warning: Tot = ", " *** Attention: Tot = "},
    {Text::WarningWhileDtot, " while Dtot = ", " alors que Dtot = "},
    {Text::EmptyCells, " Number of empty cells (Obs=0) in D =",
     " Nombre de cases vides (Obs=0) dans D ="},
    {Text::ExportQuestion, "Write the inflated data matrix to a file?",
     "Inscrire la matrice soufflee dans un fichier?"},
    {Text::ExportChoices, "(0) No, (1) Yes.", "(0) Non, (1) Oui."},
    {Text::ExportName, "Name of the file containing the inflated matrix?",
     "Nom du fichier contenant la matrice soufflee?"},
    {Text::ExportRows, " rows; C = first ", " lignes; C = "},
    {Text::ExportFirst, " col., B = last ", " premieres col., B = "},
    {Text::ExportCol, " col.", " dernieres col."},
};

// The array takes its length from its entries, so a forgotten one makes it shorter than kCount. A
// surplus entry at the end is caught only here, as the order check stops at kCount.
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == static_cast<int>(Text::kCount),
              "every text has one entry");

// True when the entry at index i carries the enumerator numbered i. For example, Method1 is 6 and
// Method2 is 7: swapping their entries puts id 7 at index 6, and the result is false.
constexpr bool inOrder() {
  for (int i = 0; i < static_cast<int>(Text::kCount); ++i)
    if (static_cast<int>(kTexts[i].id) != i) return false;
  return true;
}
// Without this check a swapped pair would still compile, and tr would return the wrong sentence.
static_assert(inOrder(), "the table follows the order of Text");

}  // namespace

// The text must name a real entry: kCount is one past the last index, and the index is not checked
// at run time.
const char* tr(Text text, Language lang) {
  const Entry& e = kTexts[static_cast<int>(text)];
  // French is the only value tested for, so any other gives English.
  return lang == Language::French ? e.french : e.english;
}

}  // namespace lq
