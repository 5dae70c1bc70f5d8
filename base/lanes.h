// The vector lane types of the fast kernels. A value of one holds two, four or eight doubles
// (one SSE2, AVX2 or AVX-512 register) and its operations are, element by element, the same
// IEEE operations as the scalar code: no sum is reordered. aligned(8) and may_alias let one
// load from any double of a row.
#pragma once

namespace lq {

typedef double Lanes2 __attribute__((vector_size(16), aligned(8), may_alias));
typedef double Lanes4 __attribute__((vector_size(32), aligned(8), may_alias));
typedef double Lanes8 __attribute__((vector_size(64), aligned(8), may_alias));  // AVX-512 only
// Four 64-bit lanes of bits: the results of comparing four lanes at once.
typedef long long Bits4 __attribute__((vector_size(32)));

}  // namespace lq
