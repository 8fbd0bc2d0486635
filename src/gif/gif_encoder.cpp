/*
 * Turns the recorder's calls into work for one Animation: image file bytes are decoded into a
 * reused scratch picture, then handed on with a delay and a dither mode. Begin has to succeed
 * first, since AddFrame and Save both refuse an animation that has not started. The settings it
 * stores are kept so that Clear can start again with the same header.
 */
#include "gif/gif_encoder.h"

#include <cstdio>

#include "gif/replace_file.h"

namespace ostrel::gif {
namespace {

// 40000 becomes -25536, which Begin rejects, while 65537 becomes 1 and passes.
int Low16Signed(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }
std::uint32_t Low16(int v) { return static_cast<std::uint32_t>(v) & 0xFFFFu; }

}  // namespace

GifEncoder::GifEncoder(ImageDecoder decoder) : decoder_(std::move(decoder)) {
  // Calling an empty std::function throws, so an empty decoder is replaced here and in SetDecoder;
  // AddFrame calls it untested.
  if (!decoder_) decoder_ = DecodeBmp;
}

void GifEncoder::SetDecoder(ImageDecoder decoder) { decoder_ = decoder ? std::move(decoder) : ImageDecoder(DecodeBmp); }

void GifEncoder::SetFileOpener(std::function<StoreFile()> opener) { open_file_ = std::move(opener); }

void GifEncoder::Clear() {
  if (animation_.started()) animation_.Start(settings_);
}

void GifEncoder::Reset() {
  animation_.Clear();
  settings_ = {};
}

GifResult GifEncoder::Begin(const GifHeaderOptions& header) {
  const int width = Low16Signed(header.Width);
  const int height = Low16Signed(header.Height);
  if (width <= 0 || height <= 0) {
    animation_.Clear();
    return {false, "width and height must be positive (got " + std::to_string(width) + " x " +
                       std::to_string(height) + ")"};
  }
  settings_.width = width;
  settings_.height = height;
  settings_.loop = header.Loop != 0;
  settings_.comment = header.Comment;
  animation_.Start(settings_, open_file_ ? open_file_() : StoreFile{});
  return {true, {}};
}

bool GifEncoder::AddFrame(const FrameOptions& options, std::span<const std::uint8_t> image_file_bytes) {
  if (!animation_.started()) return false;
  const std::uint32_t delay_cs = Low16(options.Delay);
  // The scratch picture outlives the call. Without this reset, a decoder that reported success but
  // set no size would pass the checks below with the previous frame's size.
  scratch_.width = scratch_.height = 0;
  // The pixel buffer may be longer than the picture but not shorter. The product is taken in
  // size_t, so large sizes do not overflow int.
  const bool decoded = !image_file_bytes.empty() && decoder_(image_file_bytes, scratch_) && scratch_.width > 0 &&
                       scratch_.height > 0 &&
                       scratch_.pixels.size() >=
                           static_cast<std::size_t>(scratch_.width) * static_cast<std::size_t>(scratch_.height);
  if (!decoded) {
    animation_.ExtendLastFrame(delay_cs);
    return false;
  }
  animation_.AddFrame(scratch_.pixels, scratch_.width, scratch_.height, delay_cs,
                      options.Dither == 1 ? DitherMode::kErrorDiffusion : DitherMode::kNone);
  return true;
}

void GifEncoder::Finish() { animation_.FinishFile(); }

GifResult GifEncoder::Save(const std::string& path, SaveProgress* progress) {
  if (!animation_.started()) return {false, "nothing to save: no animation was begun"};
  if (path.empty()) return {false, "no file name given"};
  if (animation_.frame_count() == 0) return {false, "nothing to save: the animation has no frames"};

  // An empty string means success. The recovery file is given up only after that, so a failed save
  // leaves it in place.
  const std::string failure =
      ReplaceFile(path, [&](std::FILE* file) { return animation_.WriteTo(file, progress); });
  if (!failure.empty()) return {false, failure};
  // The recording is safe in the user's file now.
  animation_.UnnameFile();
  return {true, {}};
}

}  // namespace ostrel::gif
