#pragma once
// How far a save has got, for another thread to show while the save runs.
#include <algorithm>
#include <atomic>
#include <cstddef>

namespace ostrel::gif {

// Written by the saving thread, read by any thread.
class SaveProgress {
 public:
  // Percent of the animation's frames in the file so far, 0..100.
  int Percent() const {
    const std::size_t total = total_.load(std::memory_order_relaxed);
    if (total == 0) return finished_.load(std::memory_order_relaxed) ? 100 : 0;
    const std::size_t written = std::min(written_.load(std::memory_order_relaxed), total);
    return static_cast<int>(written * 100 / total);
  }

  void Begin(std::size_t frame_count) {
    written_.store(0, std::memory_order_relaxed);
    finished_.store(false, std::memory_order_relaxed);
    total_.store(frame_count, std::memory_order_relaxed);
  }
  void SetFramesWritten(std::size_t frames) { written_.store(frames, std::memory_order_relaxed); }
  void Finish() {
    written_.store(total_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    finished_.store(true, std::memory_order_relaxed);
  }

 private:
  std::atomic<std::size_t> total_{0};
  std::atomic<std::size_t> written_{0};
  std::atomic<bool> finished_{false};
};

}  // namespace ostrel::gif
