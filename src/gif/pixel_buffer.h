// Pixel storage that is not zero-filled when it grows.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "gif/image.h"

namespace ostrel::gif {

// An allocator whose value-less construction leaves the value unset: a
// frame's box is written pixel by pixel right after it is sized, and a
// zero fill before that would be a second pass over fresh pages (a few per
// cent of a recording's encoding time).
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() noexcept = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Grows without zeroing: every pixel must be written before it is read.
using PixelBuffer = std::vector<Pixel, UninitialisedAllocator<Pixel>>;

}  // namespace ostrel::gif
