// What a kernel call works on, the flag of the design's prod1 and prod2: the observed
// presences (0) or a new permutation of them (1).
#pragma once

namespace lq {

enum class Draw { Observed = 0, Permuted = 1 };

}  // namespace lq
