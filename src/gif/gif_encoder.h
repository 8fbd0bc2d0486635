// The animation encoder the recorder talks to: whole image files in, a GIF89a
// file out.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "gif/animation.h"
#include "gif/bmp_decoder.h"
#include "gif/image.h"
#include "gif/save_progress.h"

namespace ostrel::gif {

struct GifHeaderOptions {
  int Width = 0;   // only the low 16 bits count, read as a signed 16-bit number
  int Height = 0;  // likewise
  int Loop = 1;    // 1 (any non-zero): repeat without end; 0: play once
  std::string Comment;  // UTF-8; no comment extension when empty
};

struct FrameOptions {
  int Delay = 60;  // 1/100 s; only the low 16 bits count (66000 gives 464)
  int Dither = 0;  // 1: dither when the frame needs colour reduction
};

struct GifResult {
  bool ok = false;
  std::string reason;  // why it failed; empty on success
};

// Thread-compatible: call from one thread at a time (Save may run on a
// thread of its own while no other method is called). Encoding itself runs
// on the Animation's worker threads; Save waits for it.
class GifEncoder {
 public:
  // `decoder` turns image file bytes into pixels; the default reads BMP.
  explicit GifEncoder(ImageDecoder decoder = DecodeBmp);

  void SetDecoder(ImageDecoder decoder);
  // Called by every Begin for the file the new animation is written to while
  // it is recorded (a recovery file). Without one, or when it gives no file,
  // an unnamed temporary file is used.
  void SetFileOpener(std::function<StoreFile()> opener);

  // Drops the frames of the current animation (the header stays).
  void Clear();
  // Back to the state before any Begin: no header, no frames.
  void Reset();
  // Starts a new, empty animation. Width or Height of 0 (or negative after
  // keeping the low 16 bits) is rejected and leaves the encoder not begun.
  GifResult Begin(const GifHeaderOptions& header);
  // Decodes the image file and appends it as the next frame. Returns whether
  // a picture was taken. Ignored before Begin. Bytes that are empty or cannot
  // be decoded add no frame; their delay goes to the previous frame.
  bool AddFrame(const FrameOptions& options, std::span<const std::uint8_t> image_file_bytes);
  // The recording is over: the animation's file is completed (last frame,
  // trailer) and pushed to the disk. Later frames are ignored until the next
  // Begin. Safe from any thread (an emergency end).
  void Finish();
  // Writes the animation to `path` through a temporary file in the same
  // folder that is renamed over the target, so a failure never leaves a
  // partial file. The animation stays, so Save can be called again; once
  // saved, its recovery file is removed (its data stays readable). Fails
  // (and writes nothing) before Begin or while the animation has no frames.
  // `progress`, when given, counts the frames written for another thread to
  // read.
  GifResult Save(const std::string& path, SaveProgress* progress = nullptr);

  bool begun() const { return animation_.started(); }
  std::size_t FrameCount() const { return animation_.frame_count(); }
  // The recovery file of the current animation; empty when there is none or
  // once the animation has been saved.
  std::string RecoveryPath() const { return animation_.file_path(); }
  Animation& animation() { return animation_; }

 private:
  ImageDecoder decoder_;
  std::function<StoreFile()> open_file_;
  Animation animation_;
  AnimationSettings settings_;
  DecodedImage scratch_;
};

}  // namespace ostrel::gif
