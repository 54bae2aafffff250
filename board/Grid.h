#pragma once
// A two-dimensional array indexed [column, row], row 0 at the bottom, as every board grid is.
#include <cstddef>
#include <vector>

namespace memoria {

template <class T>
class Grid {
 public:
  Grid() = default;
  Grid(int columnas, int filas, T value = T{})
      : columnas_(columnas > 0 ? columnas : 0),
        filas_(filas > 0 ? filas : 0),
        cells_(static_cast<std::size_t>(columnas_) * static_cast<std::size_t>(filas_), value) {}

  int columnas() const { return columnas_; }
  int filas() const { return filas_; }
  bool Contains(int columna, int fila) const { return columna >= 0 && fila >= 0 && columna < columnas_ && fila < filas_; }

  T& operator()(int columna, int fila) { return cells_[Index(columna, fila)]; }
  const T& operator()(int columna, int fila) const { return cells_[Index(columna, fila)]; }
  // A copy of the cell, or `fallback` outside the grid.
  T Get(int columna, int fila, T fallback = T{}) const { return Contains(columna, fila) ? (*this)(columna, fila) : fallback; }

  bool operator==(const Grid&) const = default;

 private:
  // Column-major, so walking the cells in storage order is the board's scan order.
  std::size_t Index(int columna, int fila) const {
    return static_cast<std::size_t>(columna) * static_cast<std::size_t>(filas_) + static_cast<std::size_t>(fila);
  }
  int columnas_ = 0;
  int filas_ = 0;
  std::vector<T> cells_;
};

using CodeGrid = Grid<int>;

}  // namespace memoria
