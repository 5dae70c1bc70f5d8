// Every text of the dialogue and of the results file, English beside French.
//
// Texts are given without the leading blank that every line carries; the writers add it.
#pragma once

namespace lq {

enum class Text {
  BannerTitle, DataFormat, MatrixAFormat, MatrixBFormat, MatrixCFormat,
  MethodMenu, Method1, Method2, Method3, Method4, Method5, Method6, QuitProgram,
  WrongAnswer, EndOfProgram,
  TypeDimensions, DimensionNotPositive, MatrixTooLarge,
  ResultsName, InputAName, InputBName, InputCName, MatricesRead,
  MatrixWord, TooManyClassesB, TooManyClassesC,
  ModelMenu, Model1, Model2, Model3, Model4, HowManyPermutations,
  SettingsMethod, SettingsModel, SettingsPermutations,
  RealTimeSpent, Seconds,
  PreambleHomogeneity1, PreambleHomogeneity2, PreambleHomogeneity3, PreambleHomogeneity4,
  PreambleOneTailed, PreambleHope, TotalObservations,
  WarningTotal, WarningWhileDtot, EmptyCells,
  ExportQuestion, ExportChoices, ExportName, ExportRows, ExportFirst, ExportCol,
  kCount
};

// The language of every text. The numbers are the values `lang` has always had.
enum class Language { French = 1, English = 2 };

const char* tr(Text text, Language lang);

}  // namespace lq
