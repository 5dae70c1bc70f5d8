// The two evaluation types of the kernels, for typed tests: the double of lindqvar and the
// extended long double of lindqvar16. A test written for both is one typed test:
//   template <class X> class Prod2Groups : public ::testing::Test {};
//   TYPED_TEST_SUITE(Prod2Groups, lqtest::EvalTypes, lqtest::EvalTypeNames);
//   TYPED_TEST(Prod2Groups, CellsAndF) { checkCases<TypeParam>(); }
// runs as Prod2Groups/Double.CellsAndF and Prod2Groups/LongDouble.CellsAndF.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace lqtest {

using EvalTypes = ::testing::Types<double, long double>;

struct EvalTypeNames {
  template <class X>
  static std::string GetName(int) {
    return std::is_same_v<X, double> ? "Double" : "LongDouble";
  }
};

}  // namespace lqtest
