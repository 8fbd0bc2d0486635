#include "gif/gif_encoder.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace ostrel::gif {
namespace {

int Low16Signed(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }
std::uint32_t Low16(int v) { return static_cast<std::uint32_t>(v) & 0xFFFFu; }

std::string ErrnoText(int err) { return err != 0 ? std::string(std::strerror(err)) : std::string("unknown error"); }

}  // namespace

GifEncoder::GifEncoder(ImageDecoder decoder) : decoder_(std::move(decoder)) {
  if (!decoder_) decoder_ = DecodeBmp;
}

void GifEncoder::SetDecoder(ImageDecoder decoder) { decoder_ = decoder ? std::move(decoder) : ImageDecoder(DecodeBmp); }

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
  animation_.Start(settings_);
  return {true, {}};
}

bool GifEncoder::AddFrame(const FrameOptions& options, std::span<const std::uint8_t> image_file_bytes) {
  if (!animation_.started()) return false;
  const std::uint32_t delay_cs = Low16(options.Delay);
  scratch_.width = scratch_.height = 0;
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

GifResult GifEncoder::Save(const std::string& path, SaveProgress* progress) {
  namespace fs = std::filesystem;
  if (!animation_.started()) return {false, "nothing to save: no animation was begun"};
  if (path.empty()) return {false, "no file name given"};
  if (animation_.frame_count() == 0) return {false, "nothing to save: the animation has no frames"};

  const fs::path target(path);
  std::mt19937_64 rng(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      reinterpret_cast<std::uintptr_t>(this));
  std::string temp;
  std::FILE* file = nullptr;
  int open_error = 0;
  for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), ".%016llx.tmp", static_cast<unsigned long long>(rng()));
    temp = target.string() + suffix;
    errno = 0;
    file = std::fopen(temp.c_str(), "wbx");  // exclusive: never reuses an existing file
    open_error = errno;
    if (file == nullptr && open_error != EEXIST) break;
  }
  if (file == nullptr) return {false, "cannot create a temporary file beside " + path + ": " + ErrnoText(open_error)};

  errno = 0;
  bool written = animation_.WriteTo(file, progress);
  int write_error = errno;
  if (std::fflush(file) != 0) {
    written = false;
    write_error = errno;
  }
  if (std::fclose(file) != 0 && written) {
    written = false;
    write_error = errno;
  }
  std::error_code ec;
  if (!written) {
    fs::remove(temp, ec);
    return {false, "cannot write " + path + ": " + ErrnoText(write_error)};
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return {false, "cannot replace " + path + ": " + ec.message()};
  }
  return {true, {}};
}

}  // namespace ostrel::gif
