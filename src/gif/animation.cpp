#include "gif/animation.h"

#include <algorithm>

#include "gif/global_table_rewrite.h"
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

// Graphic control extension: introducer, label, size, flags, then the delay.
constexpr std::size_t kDelayFieldOffset = 4;

// A delay longer than the 16-bit field holds continues on 1x1 transparent
// pictures that only carry delay.
void AppendDelayOnly(Bytes& out, std::uint64_t left) {
  while (left > 0) {
    const std::uint64_t pause = std::min(left, kMaxDelayField);
    left -= pause;
    AppendGraphicControlExtension(out, Disposal::kDoNotDispose, static_cast<std::uint16_t>(pause), 0);
    AppendImageDescriptor(out, 0, 0, 1, 1, 1);
    out.insert(out.end(), 6, 0);
    AppendLzwImageData(std::vector<std::uint8_t>{0}, 2, out);
  }
}

}  // namespace

Animation::Animation(int worker_count) {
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
        shared->file_index = first.shared_file_index;
        shared->table_bits = first.table_bits;
        global_table_bits_ = first.table_bits;
        global_table_.assign(std::size_t{3} << first.table_bits, 0);
        for (std::size_t i = 0; i < shared->colours.size(); ++i) {
          const std::size_t at = 3 * std::size_t{shared->file_index[i]};
          global_table_[at] = static_cast<std::uint8_t>(RedOf(shared->colours[i]));
          global_table_[at + 1] = static_cast<std::uint8_t>(GreenOf(shared->colours[i]));
          global_table_[at + 2] = static_cast<std::uint8_t>(BlueOf(shared->colours[i]));
        }
        shared_ = std::move(shared);
      }
      shared_ready_ = true;
    }
    // Keep the buffer for a later frame: fresh pages cost more than the copy.
    if (spare_buffers_.size() < 4) spare_buffers_.push_back(std::move(job.region.pixels));
    --in_flight_;
    if (job.generation == generation_ && job.frame_number >= first_frame_ &&
        job.frame_number - first_frame_ < frames_.size()) {
      Frame& frame = frames_[static_cast<std::size_t>(job.frame_number - first_frame_)];
      frame.ready = true;
      frame.parts = std::move(encoded);
      for (const EncodedRegion& part : frame.parts) pending_bytes_ += part.colour_table.size() + part.image_data.size();
      WriteFinishedFrames(lock);
    }
    work_done_.notify_all();
  }
}

bool Animation::Writable(const Frame& frame) const {
  // The last frame goes too, before its delay is final (see Provisional).
  return frame.ready;
}

void Animation::WriteFinishedFrames(std::unique_lock<std::mutex>& lock) {
  // One writer at a time keeps the frames in order; the one at work takes
  // along whatever becomes writable meanwhile.
  if (writing_) return;
  writing_ = true;
  for (;;) {
    Bytes block;
    while (!frames_.empty() && Writable(frames_.front())) {
      FinishProvisional(block);
      if (!head_written_) {
        AppendHead(block);
        head_written_ = true;
      }
      Frame frame = std::move(frames_.front());
      frames_.pop_front();
      ++first_frame_;
      const DelayState state = frames_.empty() && !finishing_ ? DelayState::kStillGrowing : DelayState::kFinal;
      if (state == DelayState::kStillGrowing) {
        // From here on the delay grows in provisional_ (ExtendLastFrame).
        provisional_ = Provisional{};
        provisional_.active = true;
        provisional_.delay_cs = frame.delay_cs;
      }
      for (const EncodedRegion& part : frame.parts) pending_bytes_ -= part.colour_table.size() + part.image_data.size();
      // Recoding takes a few milliseconds for a large image: new frames
      // and the workers' results come in meanwhile. Only one writer is at
      // work, and the global table is final before the first frame is.
      lock.unlock();
      for (EncodedRegion& part : frame.parts)
        shown_.RecodeAndDraw(part, part.local_table ? std::span<const std::uint8_t>(part.colour_table)
                                                    : std::span<const std::uint8_t>(global_table_));
      const LastImageDelay last = AppendFrame(block, frame, state);
      lock.lock();
      if (state == DelayState::kStillGrowing) {
        provisional_.before_last_cs = last.before_cs;
        provisional_.field_cs = last.field_cs;
        provisional_.field_offset = written_bytes_ + last.field_at;
        // The delay may have grown while the frame was being written out.
        UpdateProvisionalDelay(&block);
      }
    }
    if (finishing_ && frames_.empty()) FinishProvisional(block);
    if (finishing_ && frames_.empty() && head_written_ && !trailer_written_) {
      AppendTrailer(block);
      trailer_written_ = true;
    }
    if (block.empty()) break;
    // The disk may be slow: encoding and capturing go on meanwhile.
    lock.unlock();
    store_.Append(block);
    lock.lock();
    if (provisional_.active && !provisional_.in_store) {
      provisional_.in_store = true;
      UpdateProvisionalDelay(nullptr);
    }
    written_bytes_ += block.size();
    work_done_.notify_all();
  }
  writing_ = false;
  work_done_.notify_all();
}

void Animation::AppendHead(Bytes& out) const {
  AppendHeader(out, settings_.width, settings_.height, global_table_, global_table_bits_);
  if (settings_.loop) AppendLoopExtension(out, 0);
  if (!settings_.comment.empty()) AppendCommentExtension(out, settings_.comment);
}

Animation::LastImageDelay Animation::AppendFrame(Bytes& out, const Frame& frame, DelayState state) const {
  std::uint64_t left = frame.delay_cs;
  LastImageDelay last{out.size(), 0, 0};
  for (std::size_t i = 0; i < frame.parts.size(); ++i) {
    const EncodedRegion& part = frame.parts[i];
    const bool is_last = i + 1 == frame.parts.size();
    const std::uint64_t delay = is_last ? std::min(left, kMaxDelayField) : std::min<std::uint64_t>(left, kPartDelay);
    left -= delay;
    if (is_last) {
      last.before_cs = frame.delay_cs - left - delay;
      last.field_cs = delay;
    }
    last.field_at = out.size() + kDelayFieldOffset;
    AppendGraphicControlExtension(out, Disposal::kDoNotDispose, static_cast<std::uint16_t>(delay),
                                  part.transparent_index);
    AppendImageDescriptor(out, part.left, part.top, part.width, part.height, part.local_table ? part.table_bits : 0);
    out.insert(out.end(), part.colour_table.begin(), part.colour_table.end());
    out.insert(out.end(), part.image_data.begin(), part.image_data.end());
  }
  if (state == DelayState::kFinal) AppendDelayOnly(out, left);
  return last;
}

void Animation::UpdateProvisionalDelay(Bytes* block) {
  if (!provisional_.active) return;
  const std::uint64_t field = std::min(provisional_.delay_cs - provisional_.before_last_cs, kMaxDelayField);
  if (field == provisional_.field_cs) return;
  const Bytes value = {static_cast<std::uint8_t>(field & 0xFF), static_cast<std::uint8_t>(field >> 8)};
  if (provisional_.in_store) {
    store_.Overwrite(provisional_.field_offset, value);
  } else if (block != nullptr) {
    const std::size_t at = static_cast<std::size_t>(provisional_.field_offset - written_bytes_);
    std::copy(value.begin(), value.end(), block->begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    return;  // the writer puts it in once the frame's bytes are out
  }
  provisional_.field_cs = field;
}

void Animation::FinishProvisional(Bytes& block) {
  if (!provisional_.active) return;
  UpdateProvisionalDelay(&block);
  AppendDelayOnly(block, provisional_.BeyondField());
  provisional_ = Provisional{};
}

void Animation::DropAll(std::unique_lock<std::mutex>& lock) {
  // The animation's file is finished, not thrown away: a recording nobody
  // saved stays where the next start finds it.
  if (started_ && !finishing_) {
    finishing_ = true;
    work_done_.wait(lock, [this] { return EncodingDone() && !writing_; });
    WriteFinishedFrames(lock);
  }
  ++generation_;
  queue_.clear();
  queued_bytes_ = 0;
  work_done_.notify_all();  // workers waiting for the global table give up
  work_done_.wait(lock, [this] { return in_flight_ == 0 && !writing_; });
  frames_.clear();
  provisional_ = Provisional{};
  first_frame_ = 0;
  pending_bytes_ = 0;
  spare_buffers_.clear();
  store_.Close();
  written_bytes_ = 0;
  head_written_ = false;
  finishing_ = false;
  trailer_written_ = false;
  shared_ready_ = false;
  shared_.reset();
  global_table_.clear();
  global_table_bits_ = 1;
}

void Animation::Start(const AnimationSettings& settings, StoreFile file) {
  std::unique_lock lock(mutex_);
  DropAll(lock);
  store_.Open(std::move(file));
  settings_ = settings;
  canvas_.assign(static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height), 0);
  have_frame_ = false;
  shown_.Reset(settings.width, settings.height);
  changes_in_a_row_ = 0;
  started_ = true;
}

void Animation::Clear() {
  std::unique_lock lock(mutex_);
  DropAll(lock);
  settings_ = {};
  std::vector<Pixel>().swap(canvas_);
  shown_.Release();
  have_frame_ = false;
  changes_in_a_row_ = 0;
  started_ = false;
}

namespace {

// Changes in a row into much the same area before a picture counts as
// moving: one or two follow-up changes are usually a page or dialog still
// settling, and their picture stays.
constexpr int kMovingAfter = 2;

// Whether the box that changed before and `region` are much the same box:
// their overlap is at least 3/4 of each (a page scrolled in its window).
bool FollowsChange(const FrameRegion& region, int left, int top, int width, int height) {
  const long long overlap_w =
      std::min(region.left + region.width, left + width) - std::max(region.left, left);
  const long long overlap_h =
      std::min(region.top + region.height, top + height) - std::max(region.top, top);
  if (overlap_w <= 0 || overlap_h <= 0) return false;
  const long long larger = std::max(static_cast<long long>(region.width) * region.height,
                                    static_cast<long long>(width) * height);
  return 4 * overlap_w * overlap_h >= 3 * larger;
}

}  // namespace

void Animation::AddFrame(std::span<const Pixel> pixels, int image_width, int image_height, std::uint32_t delay_cs,
                         DitherMode dither) {
  if (!started_ || image_width <= 0 || image_height <= 0) return;
  {
    std::lock_guard lock(mutex_);
    if (finishing_) return;
  }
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
  changes_in_a_row_ =
      FollowsChange(job.region, last_left_, last_top_, last_width_, last_height_) ? changes_in_a_row_ + 1 : 0;
  job.region.motion = changes_in_a_row_ >= kMovingAfter ? Motion::kMoving : Motion::kSettled;
  last_left_ = job.region.left, last_top_ = job.region.top;
  last_width_ = job.region.width, last_height_ = job.region.height;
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
  // Never shrunk, so that a later, larger box rarely needs fresh pages. Not
  // zero-filled either (PixelBuffer): the loop below writes every pixel of
  // the box.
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
  if (finishing_) return;
  job.generation = generation_;
  job.frame_number = first_frame_ + frames_.size();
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
  // Once finished, the last frame may be in the file already.
  if (finishing_) return;
  if (!frames_.empty()) {
    frames_.back().delay_cs += delay_cs;
  } else if (provisional_.active) {
    provisional_.delay_cs += delay_cs;
    UpdateProvisionalDelay(nullptr);
  }
}

void Animation::FinishFile(FinishWait wait) {
  std::unique_lock lock(mutex_);
  if (!started_ || finishing_) return;
  finishing_ = true;
  if (wait == FinishWait::kInBackground) {
    // What is encoded already goes now; a worker at work takes the rest.
    WriteFinishedFrames(lock);
    return;
  }
  work_done_.wait(lock, [this] { return EncodingDone() && !writing_; });
  WriteFinishedFrames(lock);
  lock.unlock();
  store_.Sync();
}

void Animation::UnnameFile() {
  std::lock_guard lock(mutex_);
  store_.Unname();
}

std::string Animation::file_path() const {
  std::lock_guard lock(mutex_);
  return store_.path();
}

void Animation::Wait() {
  std::unique_lock lock(mutex_);
  work_done_.wait(lock, [this] { return EncodingDone() && !writing_; });
}

std::size_t Animation::frame_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(first_frame_ + frames_.size());
}

std::uint64_t Animation::encoded_bytes() const {
  std::lock_guard lock(mutex_);
  return written_bytes_ + pending_bytes_;
}

std::uint64_t Animation::memory_bytes() const {
  std::lock_guard lock(mutex_);
  return store_.memory_bytes() + pending_bytes_;
}

bool Animation::Emit(const std::function<bool(const Bytes&)>& sink, SaveProgress* progress) {
  std::unique_lock lock(mutex_);
  if (!started_) return false;
  if (progress != nullptr) progress->Begin(static_cast<std::size_t>(first_frame_ + frames_.size()));
  // The global table is chosen again once every frame is known (see
  // GlobalTablePlan): the save waits for the encoding, and the frames
  // written to the file meanwhile say how far it is.
  for (;;) {
    if (progress != nullptr) progress->SetFramesWritten(static_cast<std::size_t>(first_frame_));
    if (EncodingDone() && !writing_) break;
    work_done_.wait(lock);
  }
  // The file as it is, then the frames not in it yet (the last one, whose
  // delay could still grow) and the end.
  const std::uint64_t stored = written_bytes_;
  Bytes rest;
  if (!head_written_) AppendHead(rest);
  // A frame written before its delay was final: what its field does not hold.
  if (provisional_.active) AppendDelayOnly(rest, provisional_.BeyondField());
  for (const Frame& frame : frames_) AppendFrame(rest, frame);
  if (!trailer_written_) AppendTrailer(rest);
  const std::size_t global_colours = shared_ != nullptr ? shared_->colours.size() : 0;
  lock.unlock();
  const std::uint64_t length = stored + rest.size();
  const ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset + out.size() > length) return false;
    std::size_t done = 0;
    if (offset < stored) {
      const std::uint64_t end = std::min<std::uint64_t>(stored, offset + out.size());
      if (!store_.CopyTo(offset, end, [&](const Bytes& piece) {
            std::copy(piece.begin(), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(done));
            done += piece.size();
            return true;
          }))
        return false;
    }
    if (done == out.size()) return true;
    const std::size_t from = static_cast<std::size_t>(offset + done - stored);
    std::copy(rest.begin() + static_cast<std::ptrdiff_t>(from),
              rest.begin() + static_cast<std::ptrdiff_t>(from + out.size() - done),
              out.begin() + static_cast<std::ptrdiff_t>(done));
    return true;
  };
  const GlobalTablePlan plan = PlanGlobalTable(length, read, global_colours);
  const bool ok = plan.worth ? RewriteWithGlobalTable(plan, length, read, sink)
                             : store_.CopyTo(0, stored, sink) && sink(rest);
  if (!ok) return false;
  if (progress != nullptr) progress->Finish();
  return true;
}

bool Animation::WriteTo(std::FILE* file, SaveProgress* progress) {
  return Emit([file](const Bytes& b) { return b.empty() || std::fwrite(b.data(), 1, b.size(), file) == b.size(); },
              progress);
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
