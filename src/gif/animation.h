// The pixel-level animation encoder: frames in as pixels, GIF89a out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "gif/frame_coder.h"
#include "gif/gif_writer.h"
#include "gif/image.h"
#include "gif/save_progress.h"

namespace ostrel::gif {

struct AnimationSettings {
  int width = 0;   // 1..65535
  int height = 0;  // 1..65535
  bool loop = true;
  std::string comment;  // written as a comment extension when not empty
};

// Holds one animation as encoded data only. Each added frame is compared with
// the frame before; just the bounding box of the changed pixels is handed to
// worker threads, which pick the palette (exact when it fits, quantised
// otherwise), map, and LZW-compress it. Frames are written in the order they
// were added, whatever order the workers finish in. When the encoded data
// grows past `spill_threshold_bytes` it moves to an unnamed temporary file,
// so memory stays flat over long recordings.
//
// Not thread-safe: call every method from one thread (the workers are
// internal).
class Animation {
 public:
  explicit Animation(int worker_count = 0, std::size_t spill_threshold_bytes = std::size_t{32} << 20);
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Starts a new, empty animation; anything held before is dropped.
  void Start(const AnimationSettings& settings);
  // Drops everything; the animation is not started any more.
  void Clear();
  bool started() const { return started_; }

  // Adds a picture of image_width x image_height pixels (row stride =
  // image_width). A picture of another size than the animation is cut at the
  // right and bottom; where it does not reach, the previous frame's pixels
  // stay. A picture identical to the previous frame only lengthens that
  // frame's delay. Ignored when not started.
  void AddFrame(std::span<const Pixel> pixels, int image_width, int image_height, std::uint32_t delay_cs,
                DitherMode dither);
  // Lengthens the last frame's delay; nothing happens before the first frame.
  void ExtendLastFrame(std::uint32_t delay_cs);

  // Waits until every added frame is encoded.
  void Wait();
  std::size_t frame_count() const;
  // Encoded bytes held (in memory and in the spill file).
  std::uint64_t encoded_bytes() const;
  // The part of it moved to the temporary file.
  std::uint64_t spilled_bytes() const;

  // Writes the complete GIF file, each frame as soon as its worker has
  // finished it; `progress` (may be null) counts the frames written. Returns
  // false on a write error.
  bool WriteTo(std::FILE* file, SaveProgress* progress = nullptr);
  Bytes ToBytes();

 private:
  struct Job {
    std::uint64_t generation = 0;
    std::size_t slot = 0;
    FrameRegion region;
    int max_parts = 1;  // images the frame may be split into
  };
  // One image of a frame.
  struct Part {
    EncodedRegion meta;             // its colour table and image data are emptied when spilled
    std::int64_t file_offset = -1;  // where they are in the spill file, if there
    std::uint64_t length = 0;
  };
  struct Frame {
    std::uint64_t delay_cs = 0;
    bool ready = false;
    std::vector<Part> parts;  // drawn in order; all but the last show briefly
  };

  void WorkerLoop();
  void Store(Frame& frame, std::vector<EncodedRegion>&& encoded);  // caller holds mutex_
  void DropAll(std::unique_lock<std::mutex>& lock);
  bool ReadStored(const Part& part, Bytes& out) const;
  template <typename Sink>
  bool Emit(Sink&& sink, SaveProgress* progress);

  AnimationSettings settings_;
  bool started_ = false;
  std::vector<Pixel> canvas_;  // the source pixels of the frame shown last
  bool have_frame_ = false;

  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<Job> queue_;
  std::size_t queued_bytes_ = 0;
  int in_flight_ = 0;
  bool stopping_ = false;
  std::uint64_t generation_ = 0;
  std::deque<Frame> frames_;
  std::vector<std::vector<Pixel>> spare_buffers_;
  std::size_t memory_bytes_ = 0;
  std::size_t spill_threshold_ = 0;
  std::FILE* spill_ = nullptr;
  std::uint64_t spill_size_ = 0;
  bool spill_failed_ = false;
  std::vector<std::thread> workers_;
  // The global colour table, made by the first frame's worker; later frames
  // wait for it before they are encoded.
  bool shared_ready_ = false;
  std::shared_ptr<const SharedPalette> shared_;
  Bytes global_table_;
  int global_table_bits_ = 1;
};

}  // namespace ostrel::gif
