// The pixel-level animation encoder: frames in as pixels, GIF89a out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "gif/encoded_store.h"
#include "gif/frame_coder.h"
#include "gif/gif_writer.h"
#include "gif/image.h"
#include "gif/save_progress.h"
#include "gif/shown_canvas.h"

namespace ostrel::gif {

// Whether finishing the file waits for it.
enum class FinishWait {
  kInBackground,  // the workers write the rest as they finish the frames
  kUntilOnDisk,   // returns once everything is written and synced
};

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
// were added, whatever order the workers finish in.
//
// The encoded animation is kept as a GIF file on disk, written while the
// frames come in: a frame goes out as soon as it is encoded and its delay
// is final (the next frame has come, or the animation is finished), so the
// file is a valid GIF up to its last frame once a trailer is added, memory
// stays flat over long recordings, and a program that dies loses at most the
// frames of its last moment. The file is the caller's named one (a recovery
// file), else an unnamed temporary file; memory takes over when neither can
// be written.
//
// Not thread-safe: call every method from one thread (the workers are
// internal), except FinishFile, which may come from any thread.
class Animation {
 public:
  explicit Animation(int worker_count = 0);
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Starts a new, empty animation written to `file` (taken over; see
  // StoreFile); anything held before is dropped, its file finished.
  void Start(const AnimationSettings& settings, StoreFile file = {});
  // Drops everything; the animation is not started any more.
  void Clear();
  bool started() const { return started_; }

  // The animation is complete: the last frames and the trailer are written
  // once encoded, and the file pushed to the disk. Later frames are ignored.
  // Safe from any thread, also while the owning thread is busy elsewhere (an
  // emergency end, which waits).
  void FinishFile(FinishWait wait);
  // The animation has been saved elsewhere: its file loses its name (it is
  // removed, its data stays readable until the animation is dropped).
  void UnnameFile();
  // The named file the animation is written to; empty once unnamed or when
  // the file is unnamed from the start.
  std::string file_path() const;

  // Adds a picture of image_width x image_height pixels (row stride =
  // image_width). A picture of another size than the animation is cut at the
  // right and bottom; where it does not reach, the previous frame's pixels
  // stay. A picture identical to the previous frame only lengthens that
  // frame's delay. Ignored when not started.
  void AddFrame(std::span<const Pixel> pixels, int image_width, int image_height, std::uint32_t delay_cs,
                DitherMode dither);
  // Lengthens the last frame's delay; nothing happens before the first frame.
  void ExtendLastFrame(std::uint32_t delay_cs);

  // Waits until every added frame is encoded and written as far as it can be.
  void Wait();
  std::size_t frame_count() const;
  // Encoded bytes held (written, and waiting to be written).
  std::uint64_t encoded_bytes() const;
  // The part of it in memory rather than in the file.
  std::uint64_t memory_bytes() const;

  // Writes the complete GIF file once every frame is encoded, with the
  // global colour table chosen for all of them (see GlobalTablePlan);
  // `progress` (may be null) counts the frames done. Returns false on a
  // read or write error.
  bool WriteTo(std::FILE* file, SaveProgress* progress = nullptr);
  Bytes ToBytes();

 private:
  struct Job {
    std::uint64_t generation = 0;
    std::uint64_t frame_number = 0;
    FrameRegion region;
    int max_parts = 1;  // images the frame may be split into
  };
  struct Frame {
    std::uint64_t delay_cs = 0;
    bool ready = false;
    std::vector<EncodedRegion> parts;  // drawn in order; all but the last show briefly
  };

  void WorkerLoop();
  // The caller holds mutex_ through `lock`.
  bool Writable(const Frame& frame) const;
  void WriteFinishedFrames(std::unique_lock<std::mutex>& lock);
  void AppendHead(Bytes& out) const;
  // Appends the frame's images and tells how its delay fell on the last
  // one. A frame written before its delay is final gets no delay-only
  // images (see Provisional).
  enum class DelayState { kFinal, kStillGrowing };
  struct LastImageDelay {
    std::size_t field_at;    // where its delay field lies in `out`
    std::uint64_t before_cs; // shown by the images before it
    std::uint64_t field_cs;  // what its field says
  };
  LastImageDelay AppendFrame(Bytes& out, const Frame& frame, DelayState state = DelayState::kFinal) const;
  // The provisional frame's delay field as it should read now; written in
  // place when the frame's bytes are in the store, else into `block`.
  void UpdateProvisionalDelay(Bytes* block);
  // Its delay is final: the field gets its last value and what does not
  // fit in it follows as delay-only images in `block`.
  void FinishProvisional(Bytes& block);
  void DropAll(std::unique_lock<std::mutex>& lock);
  bool EncodingDone() const { return queue_.empty() && in_flight_ == 0; }
  bool Emit(const std::function<bool(const Bytes&)>& sink, SaveProgress* progress);

  AnimationSettings settings_;
  bool started_ = false;
  std::vector<Pixel> canvas_;  // the source pixels of the frame shown last
  ShownCanvas shown_;          // what the frames written so far show; only the writer uses it
  bool have_frame_ = false;
  // The box that changed in the frame shown last: a change into much of the
  // same area again means the picture is moving (scrolling, video).
  int last_left_ = 0, last_top_ = 0, last_width_ = 0, last_height_ = 0;
  int changes_in_a_row_ = 0;  // frames in a row that changed much the same area

  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<Job> queue_;
  std::size_t queued_bytes_ = 0;
  int in_flight_ = 0;
  bool stopping_ = false;
  std::uint64_t generation_ = 0;
  // Frames not written yet; the first of them has number first_frame_.
  std::deque<Frame> frames_;
  std::uint64_t first_frame_ = 0;
  std::uint64_t pending_bytes_ = 0;  // encoded bytes in frames_
  std::vector<PixelBuffer> spare_buffers_;
  EncodedStore store_;
  std::uint64_t written_bytes_ = 0;  // in store_, as far as its writer is done
  // The last frame is written before its delay is final: a recording cut
  // off during a still screen (power loss, a killed process) then keeps the
  // picture it stopped on. Its delay field is kept up to date in place
  // while the delay grows.
  struct Provisional {
    bool active = false;
    bool in_store = false;             // its bytes are appended
    std::uint64_t delay_cs = 0;        // the frame's whole delay so far
    std::uint64_t before_last_cs = 0;  // shown by its images before the last
    std::uint64_t field_cs = 0;        // what the last image's field says
    std::uint64_t field_offset = 0;    // where that field lies in the store
    // What the last image's delay owes beyond what its field says: the
    // delay-only images that follow it once the delay is final.
    std::uint64_t BeyondField() const { return delay_cs - before_last_cs - field_cs; }
  };
  Provisional provisional_;
  bool head_written_ = false;
  bool finishing_ = false;       // no more frames: the last delay is final
  bool trailer_written_ = false;
  bool writing_ = false;         // a thread is appending to store_
  std::vector<std::thread> workers_;
  // The global colour table, made by the first frame's worker; later frames
  // wait for it before they are encoded.
  bool shared_ready_ = false;
  std::shared_ptr<const SharedPalette> shared_;
  Bytes global_table_;
  int global_table_bits_ = 1;
};

}  // namespace ostrel::gif
