#include "gif/animation.h"

#include <algorithm>

#include "gif/lzw.h"

namespace ostrel::gif {
namespace {

// Pixels waiting for a worker; AddFrame waits beyond this. Room for eight
// whole 1920x1080 frames absorbs bursts (a window opening, a page
// scrolling) without holding up the capture timer, and still bounds memory.
constexpr std::size_t kMaxQueuedBytes = std::size_t{64} << 20;
constexpr std::uint64_t kMaxDelayField = 0xFFFF;

// A frame split into separate images shows each but the last for this long
// (in 1/100 s): browsers show shorter delays as a tenth of a second. At most
// kMaxParts images keep the frame's changes within 40 ms of each other.
constexpr std::uint32_t kPartDelay = kPartDelayCs;
constexpr int kMaxParts = 3;

}  // namespace

Animation::Animation(int worker_count, std::size_t spill_threshold_bytes) : spill_threshold_(spill_threshold_bytes) {
  if (worker_count <= 0) {
    worker_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  }
  for (int i = 0; i < worker_count; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

Animation::~Animation() {
  {
    std::unique_lock lock(mutex_);
    DropAll(lock);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void Animation::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping
    Job job = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= job.region.pixels.size() * sizeof(Pixel);
    ++in_flight_;
    if (!job.region.make_shared) {
      work_done_.wait(lock, [&] { return shared_ready_ || job.generation != generation_; });
      if (job.generation != generation_) {
        --in_flight_;
        work_done_.notify_all();
        continue;
      }
      job.region.shared = shared_;
    }
    lock.unlock();
    std::vector<EncodedRegion> encoded = EncodeFrame(job.region, job.max_parts);
    job.region.shared.reset();
    lock.lock();
    if (job.region.make_shared && job.generation == generation_) {
      EncodedRegion& first = encoded.front();
      if (!first.local_table) {
        auto shared = std::make_shared<SharedPalette>();
        shared->colours = std::move(first.shared_colours);
        shared->table_bits = first.table_bits;
        global_table_bits_ = first.table_bits;
        global_table_.assign(std::size_t{3} << first.table_bits, 0);
        for (std::size_t i = 0; i < shared->colours.size(); ++i) {
          global_table_[3 * i] = static_cast<std::uint8_t>(RedOf(shared->colours[i]));
          global_table_[3 * i + 1] = static_cast<std::uint8_t>(GreenOf(shared->colours[i]));
          global_table_[3 * i + 2] = static_cast<std::uint8_t>(BlueOf(shared->colours[i]));
        }
        shared_ = std::move(shared);
      }
      shared_ready_ = true;
    }
    // Keep the buffer for a later frame: fresh pages cost more than the copy.
    if (spare_buffers_.size() < 4) spare_buffers_.push_back(std::move(job.region.pixels));
    --in_flight_;
    if (job.generation == generation_ && job.slot < frames_.size()) {
      Store(frames_[job.slot], std::move(encoded));
    }
    work_done_.notify_all();
  }
}

void Animation::Store(Frame& frame, std::vector<EncodedRegion>&& encoded) {
  frame.ready = true;
  frame.parts.resize(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    Part& part = frame.parts[i];
    // Kept as the coder made them (exact-size buffers, no further copies), so
    // a long recording does not fragment the heap.
    part.meta = std::move(encoded[i]);
    const std::size_t size = part.meta.colour_table.size() + part.meta.image_data.size();
    part.length = size;
    if (memory_bytes_ + size > spill_threshold_ && !spill_failed_) {
      if (spill_ == nullptr) spill_ = std::tmpfile();
      const Bytes& table = part.meta.colour_table;
      const Bytes& data = part.meta.image_data;
      // (An image drawn with the global table has no table of its own.)
      if (spill_ != nullptr && std::fseek(spill_, static_cast<long>(spill_size_), SEEK_SET) == 0 &&
          (table.empty() || std::fwrite(table.data(), 1, table.size(), spill_) == table.size()) &&
          (data.empty() || std::fwrite(data.data(), 1, data.size(), spill_) == data.size())) {
        part.file_offset = static_cast<std::int64_t>(spill_size_);
        spill_size_ += size;
        // Release the buffers (assigning {} would keep their capacity).
        Bytes().swap(part.meta.colour_table);
        Bytes().swap(part.meta.image_data);
        continue;
      }
      // No room for a temporary file: keep the data in memory instead.
      spill_failed_ = true;
    }
    memory_bytes_ += size;
  }
}

void Animation::DropAll(std::unique_lock<std::mutex>& lock) {
  ++generation_;
  queue_.clear();
  queued_bytes_ = 0;
  work_done_.notify_all();  // workers waiting for the global table give up
  work_done_.wait(lock, [this] { return in_flight_ == 0; });
  frames_.clear();
  spare_buffers_.clear();
  memory_bytes_ = 0;
  if (spill_ != nullptr) std::fclose(spill_);
  spill_ = nullptr;
  spill_size_ = 0;
  spill_failed_ = false;
  shared_ready_ = false;
  shared_.reset();
  global_table_.clear();
  global_table_bits_ = 1;
}

void Animation::Start(const AnimationSettings& settings) {
  std::unique_lock lock(mutex_);
  DropAll(lock);
  settings_ = settings;
  canvas_.assign(static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height), 0);
  have_frame_ = false;
  started_ = true;
}

void Animation::Clear() {
  std::unique_lock lock(mutex_);
  DropAll(lock);
  settings_ = {};
  std::vector<Pixel>().swap(canvas_);
  have_frame_ = false;
  started_ = false;
}

void Animation::AddFrame(std::span<const Pixel> pixels, int image_width, int image_height, std::uint32_t delay_cs,
                         DitherMode dither) {
  if (!started_ || image_width <= 0 || image_height <= 0) return;
  if (pixels.size() < static_cast<std::size_t>(image_width) * static_cast<std::size_t>(image_height)) return;
  const int cw = settings_.width, ch = settings_.height;
  const int w = std::min(image_width, cw), h = std::min(image_height, ch);
  const std::size_t stride = static_cast<std::size_t>(image_width);

  // Bounding box of the pixels that differ from what is shown now.
  int min_x = cw, max_x = -1, min_y = ch, max_y = -1;
  if (!have_frame_) {
    min_x = 0, max_x = cw - 1, min_y = 0, max_y = ch - 1;
  } else {
    for (int y = 0; y < h; ++y) {
      const Pixel* src = pixels.data() + static_cast<std::size_t>(y) * stride;
      const Pixel* dst = canvas_.data() + static_cast<std::size_t>(y) * cw;
      // Most rows did not change: one pass that vectorises says so.
      Pixel diff = 0;
      for (int x = 0; x < w; ++x) diff |= (src[x] ^ dst[x]) & 0xFFFFFF;
      if (diff == 0) continue;
      int x0 = 0;
      while (x0 < w && (src[x0] & 0xFFFFFF) == dst[x0]) ++x0;
      if (x0 == w) continue;
      int x1 = w - 1;
      while ((src[x1] & 0xFFFFFF) == dst[x1]) --x1;
      min_x = std::min(min_x, x0);
      max_x = std::max(max_x, x1);
      min_y = std::min(min_y, y);
      max_y = y;
    }
    if (max_x < 0) {
      ExtendLastFrame(delay_cs);
      return;
    }
  }

  Job job;
  job.region.left = min_x;
  job.region.top = min_y;
  job.region.width = max_x - min_x + 1;
  job.region.height = max_y - min_y + 1;
  job.region.dither = dither;
  job.region.delay_cs = static_cast<int>(std::min<std::uint32_t>(delay_cs, 0xFFFF));
  job.region.make_shared = !have_frame_;
  job.max_parts = static_cast<int>(std::min<std::uint32_t>(kMaxParts, delay_cs / kPartDelay));
  const std::size_t count = static_cast<std::size_t>(job.region.width) * job.region.height;
  {
    // The smallest spare buffer that holds the box, else the largest: a
    // buffer that has to grow costs fresh pages.
    std::lock_guard lock(mutex_);
    if (!spare_buffers_.empty()) {
      auto pick = spare_buffers_.begin();
      for (auto it = spare_buffers_.begin(); it != spare_buffers_.end(); ++it) {
        const bool fits = it->size() >= count, pick_fits = pick->size() >= count;
        if (fits ? !pick_fits || it->size() < pick->size() : !pick_fits && it->size() > pick->size()) pick = it;
      }
      job.region.pixels = std::move(*pick);
      spare_buffers_.erase(pick);
    }
  }
  // Never shrunk, so that a later, larger box need not zero-fill it again.
  if (job.region.pixels.size() < count) job.region.pixels.resize(count);
  // Unchanged pixels are marked (not in the first frame, which has nothing
  // below it). The picture may not reach the whole box: the rest stays as
  // shown.
  const Pixel skip = have_frame_ ? kSkipBit : 0;
  const int inside_end = std::min(max_x + 1, w);
  unsigned unchanged = 0;
  for (int y = min_y; y <= max_y; ++y) {
    Pixel* out = job.region.pixels.data() + static_cast<std::size_t>(y - min_y) * job.region.width;
    Pixel* shown = canvas_.data() + static_cast<std::size_t>(y) * cw;
    int x = min_x;
    if (y < h) {
      const Pixel* src = pixels.data() + static_cast<std::size_t>(y) * stride;
      for (; x < inside_end; ++x) {
        const Pixel s = src[x] & 0xFFFFFF;
        const bool same = s == shown[x];
        unchanged |= same ? 1u : 0u;
        out[x - min_x] = s | (same ? skip : 0);
        shown[x] = s;
      }
    }
    for (; x <= max_x; ++x) {
      out[x - min_x] = shown[x] | skip;
      unchanged |= 1u;
    }
  }
  // Rows of the picture outside the box are identical; nothing else to copy.
  job.region.has_unchanged = have_frame_ && unchanged != 0;
  have_frame_ = true;

  std::unique_lock lock(mutex_);
  job.generation = generation_;
  job.slot = frames_.size();
  frames_.emplace_back();
  frames_.back().delay_cs = delay_cs;
  work_done_.wait(lock, [this] { return queued_bytes_ <= kMaxQueuedBytes || queue_.empty(); });
  queued_bytes_ += job.region.pixels.size() * sizeof(Pixel);
  queue_.push_back(std::move(job));
  lock.unlock();
  work_ready_.notify_one();
}

void Animation::ExtendLastFrame(std::uint32_t delay_cs) {
  std::lock_guard lock(mutex_);
  if (!frames_.empty()) frames_.back().delay_cs += delay_cs;
}

void Animation::Wait() {
  std::unique_lock lock(mutex_);
  work_done_.wait(lock, [this] { return queue_.empty() && in_flight_ == 0; });
}

std::size_t Animation::frame_count() const {
  std::lock_guard lock(mutex_);
  return frames_.size();
}

std::uint64_t Animation::encoded_bytes() const {
  std::lock_guard lock(mutex_);
  return memory_bytes_ + spill_size_;
}

std::uint64_t Animation::spilled_bytes() const {
  std::lock_guard lock(mutex_);
  return spill_size_;
}

bool Animation::ReadStored(const Part& part, Bytes& out) const {
  if (part.file_offset < 0) {
    out.insert(out.end(), part.meta.colour_table.begin(), part.meta.colour_table.end());
    out.insert(out.end(), part.meta.image_data.begin(), part.meta.image_data.end());
    return true;
  }
  const std::size_t at = out.size();
  out.resize(at + part.length);
  return std::fseek(spill_, static_cast<long>(part.file_offset), SEEK_SET) == 0 &&
         std::fread(out.data() + at, 1, part.length, spill_) == part.length;
}

template <typename Sink>
bool Animation::Emit(Sink&& sink, SaveProgress* progress) {
  std::unique_lock lock(mutex_);
  if (!started_) return false;
  const std::size_t count = frames_.size();
  if (progress != nullptr) progress->Begin(count);
  // Frames go out as their workers finish them: writing overlaps the
  // encoding still pending, and the frames written say how far a save is.
  const auto wait_until_ready = [&](std::size_t i) {
    work_done_.wait(lock, [&] { return frames_[i].ready || (queue_.empty() && in_flight_ == 0); });
    return frames_[i].ready && !frames_[i].parts.empty();
  };
  // The first frame's worker makes the global colour table the header holds.
  if (count > 0 && !wait_until_ready(0)) return false;
  Bytes buf;
  AppendHeader(buf, settings_.width, settings_.height, global_table_, global_table_bits_);
  if (settings_.loop) AppendLoopExtension(buf, 0);
  if (!settings_.comment.empty()) AppendCommentExtension(buf, settings_.comment);
  Bytes pause_data;  // a 1x1 transparent picture that only carries delay
  AppendLzwImageData(std::vector<std::uint8_t>{0}, 2, pause_data);
  for (std::size_t f = 0; f < count; ++f) {
    if (!wait_until_ready(f)) return false;
    const Frame& frame = frames_[f];
    std::uint64_t left = frame.delay_cs;
    for (std::size_t i = 0; i < frame.parts.size(); ++i) {
      const Part& part = frame.parts[i];
      const std::uint64_t delay =
          i + 1 < frame.parts.size() ? std::min<std::uint64_t>(left, kPartDelay) : std::min(left, kMaxDelayField);
      left -= delay;
      AppendGraphicControlExtension(buf, Disposal::kDoNotDispose, static_cast<std::uint16_t>(delay),
                                    part.meta.transparent_index);
      AppendImageDescriptor(buf, part.meta.left, part.meta.top, part.meta.width, part.meta.height,
                            part.meta.local_table ? part.meta.table_bits : 0);
      if (!ReadStored(part, buf)) return false;
    }
    // A delay longer than the 16-bit field holds continues on empty frames.
    while (left > 0) {
      const std::uint64_t part = std::min(left, kMaxDelayField);
      left -= part;
      AppendGraphicControlExtension(buf, Disposal::kDoNotDispose, static_cast<std::uint16_t>(part), 0);
      AppendImageDescriptor(buf, 0, 0, 1, 1, 1);
      buf.insert(buf.end(), 6, 0);
      buf.insert(buf.end(), pause_data.begin(), pause_data.end());
    }
    if (buf.size() >= (std::size_t{1} << 20)) {
      // Workers store their frames meanwhile.
      lock.unlock();
      const bool written = sink(buf);
      lock.lock();
      if (!written) return false;
      buf.clear();
      if (progress != nullptr) progress->SetFramesWritten(f + 1);
    }
  }
  AppendTrailer(buf);
  lock.unlock();
  if (!sink(buf)) return false;
  if (progress != nullptr) progress->Finish();
  return true;
}

bool Animation::WriteTo(std::FILE* file, SaveProgress* progress) {
  return Emit([file](const Bytes& b) { return std::fwrite(b.data(), 1, b.size(), file) == b.size(); }, progress);
}

Bytes Animation::ToBytes() {
  Bytes all;
  if (!Emit(
          [&all](const Bytes& b) {
            all.insert(all.end(), b.begin(), b.end());
            return true;
          },
          nullptr))
    all.clear();
  return all;
}

}  // namespace ostrel::gif
