// Working arrays of the kernels, one set per thread, sized by the data of the call.
//
// A kernel call needs a few arrays as large as the data (lists, lanes, sums); each thread keeps
// its own and grows it only when the data grows, so a worker allocates once per run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lq {

// At least n values of T for the caller's use until the next call with the same Tag (every
// array in use at one time has its own Tag). New values are zero; old ones are kept.
template <class T, int Tag>
T* threadBuffer(std::size_t n) {
  thread_local std::vector<T> buffer;
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

// The same, aligned to 64 bytes (one cache line, one AVX-512 register).
template <class T, int Tag>
T* alignedThreadBuffer(std::size_t n) {
  constexpr std::size_t line = 64;
  T* p = threadBuffer<T, Tag>(n + line / sizeof(T));
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<T*>((at + line - 1) / line * line);
}

// n rounded up to a multiple of four, or of eight: lanes padded to whole groups.
inline int lanesOfFour(int n) { return (n + 3) / 4 * 4; }
inline int lanesOfEight(int n) { return (n + 7) / 8 * 8; }

}  // namespace lq
