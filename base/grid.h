// A table of values sized at run time: rows x cols, row after row in one block.
//
// g[r] is the row r, so that g[r][c] reads as a two-dimensional array does; the storage holds
// exactly what the data needs, whatever limits a build sets.
#pragma once

#include <cstddef>
#include <vector>

namespace lq {

template <class T>
class Grid {
 public:
  Grid() = default;
  Grid(int rows, int cols) { resize(rows, cols); }

  // Every value becomes T() (zero).
  void resize(int rows, int cols) {
    rows_ = rows > 0 ? rows : 0;
    cols_ = cols > 0 ? cols : 0;
    values_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), T());
  }

  T* operator[](int r) { return values_.data() + static_cast<std::size_t>(r) * cols_; }
  const T* operator[](int r) const {
    return values_.data() + static_cast<std::size_t>(r) * cols_;
  }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  T* data() { return values_.data(); }
  const T* data() const { return values_.data(); }
  std::size_t size() const { return values_.size(); }

 private:
  std::vector<T> values_;
  int rows_ = 0, cols_ = 0;
};

}  // namespace lq
