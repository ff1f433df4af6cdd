// An array left uninitialized, for buffers that are filled before they are
// read: std::make_unique_for_overwrite, which not every standard library
// this builds with has yet (libc++ 14, under WebAssembly, does not).
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace motion {

template <typename T>
[[nodiscard]] std::unique_ptr<T[]> UninitializedArray(size_t count) {
  static_assert(std::is_trivially_default_constructible_v<T>, "only for buffers of plain bytes or numbers");
  return std::unique_ptr<T[]>(new T[count]);  // default-initialized: left as it is, as intended
}

}  // namespace motion
