#include "png_reader.h"

#include <libdeflate.h>
#include <png.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ostrel::bench {

namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool ReadWithLibpng(const std::vector<unsigned char>& file, std::vector<gif::Pixel>& pixels, int& width,
                    int& height) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_BGRA;  // little-endian uint32 0xAARRGGBB
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.resize(static_cast<std::size_t>(width) * height);
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Undoes the Paeth filter of one row of kBpp-byte pixels. The neighbours
// stay in registers from one pixel to the next (`row` and `prior` may alias
// as far as the compiler knows, which would reload them), and selects
// replace branches: which neighbour predicts is as good as random.
template <std::size_t kBpp>
void PaethRow(unsigned char* row, const unsigned char* prior, std::size_t stride) {
  int left[kBpp], up_left[kBpp];
  for (std::size_t k = 0; k < kBpp; ++k) {
    left[k] = row[k] = static_cast<unsigned char>(row[k] + prior[k]);
    up_left[k] = prior[k];
  }
  for (std::size_t i = kBpp; i + kBpp <= stride; i += kBpp) {
    for (std::size_t k = 0; k < kBpp; ++k) {
      // The nearest of a, b, c to a + b - c, ties to a then b: two selects.
      const int a = left[k], b = prior[i + k], c = up_left[k];
      const int a_step = a - c, b_step = b - c;
      const int to_a = std::abs(b_step), to_b = std::abs(a_step), to_c = std::abs(a_step + b_step);
      int nearest = a, distance = to_a;
      if (to_b < distance) {
        distance = to_b;
        nearest = b;
      }
      const int predictor = to_c < distance ? c : nearest;
      left[k] = row[i + k] = static_cast<unsigned char>(row[i + k] + predictor);
      up_left[k] = b;
    }
  }
}

// Undoes one row's PNG filter in place; `prior` is the previous row, already unfiltered.
void Unfilter(int filter, unsigned char* row, const unsigned char* prior, std::size_t stride, std::size_t bpp) {
  switch (filter) {
    case 1:
      for (std::size_t i = bpp; i < stride; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
      break;
    case 2:
      for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<unsigned char>(row[i] + prior[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<unsigned char>(row[i] + (prior[i] >> 1));
      for (std::size_t i = bpp; i < stride; ++i)
        row[i] = static_cast<unsigned char>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
      break;
    case 4:
      if (bpp == 4) {
        PaethRow<4>(row, prior, stride);
      } else {
        PaethRow<3>(row, prior, stride);
      }
      break;
    default:
      break;
  }
}

// One row of RGB or RGBA bytes as pixels, the channel count fixed at
// compile time. Each pixel's bytes are read as one big-endian word (the
// compiler makes it a load and a byte swap); an RGB row's last pixel reads
// one byte past the row, which the buffer holds (the next row's filter byte,
// or the zero row after the last).
std::uint32_t BigEndianWord(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  if constexpr (std::endian::native == std::endian::little)
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  return v;
}

template <std::size_t kBpp>
void ToPixels(const unsigned char* row, std::uint32_t width, gif::Pixel* out) {
  std::uint32_t x = 0;
  if constexpr (kBpp == 3) {
    // Four pixels from three words: R0G0B0R1 G1B1R2G2 B2R3G3B3.
    for (; x + 4 <= width; x += 4) {
      const unsigned char* s = row + std::size_t{x} * 3;
      const std::uint32_t w0 = BigEndianWord(s), w1 = BigEndianWord(s + 4), w2 = BigEndianWord(s + 8);
      out[x] = 0xFF000000u | (w0 >> 8);
      out[x + 1] = 0xFF000000u | ((w0 & 0xFFu) << 16) | (w1 >> 16);
      out[x + 2] = 0xFF000000u | ((w1 & 0xFFFFu) << 8) | (w2 >> 24);
      out[x + 3] = 0xFF000000u | (w2 & 0xFFFFFFu);
    }
  }
  for (; x < width; ++x) {
    const std::uint32_t rgba = BigEndianWord(row + std::size_t{x} * kBpp);
    out[x] = kBpp == 4 ? (rgba >> 8) | (rgba << 24) : (rgba >> 8) | 0xFF000000u;
  }
}

}  // namespace

PngReader::PngReader() : inflater_(libdeflate_alloc_decompressor()) {}

PngReader::~PngReader() { libdeflate_free_decompressor(inflater_); }

bool PngReader::Read(const std::string& path, std::vector<gif::Pixel>& pixels, int& width, int& height) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  file_.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(file_.data()), size)) return false;
  if (inflater_ != nullptr && ReadPlain(pixels, width, height)) return true;
  return ReadWithLibpng(file_, pixels, width, height);
}

// The corpus is 8-bit RGB or RGBA, not interlaced, with no colour-changing
// chunks. Such files are inflated whole with libdeflate, which is several
// times faster than libpng's zlib; anything else goes to libpng.
bool PngReader::ReadPlain(std::vector<gif::Pixel>& pixels, int& width, int& height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file_.size() < 8 + 25 || std::memcmp(file_.data(), kSignature, 8) != 0) return false;
  std::uint32_t w = 0, h = 0;
  std::size_t bpp = 0;
  compressed_.clear();
  for (std::size_t at = 8; at + 12 <= file_.size();) {
    const std::uint32_t length = BigEndian32(&file_[at]);
    if (length > file_.size() - at - 12) return false;
    const unsigned char* type = &file_[at + 4];
    const unsigned char* data = &file_[at + 8];
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13) return false;
      w = BigEndian32(data);
      h = BigEndian32(data + 4);
      const int depth = data[8], colour = data[9], interlace = data[12];
      if (depth != 8 || (colour != 2 && colour != 6) || data[10] != 0 || data[11] != 0 || interlace != 0)
        return false;
      bpp = colour == 6 ? 4 : 3;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      compressed_.insert(compressed_.end(), data, data + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    } else if (!(type[0] & 0x20) || std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "gAMA", 4) == 0 ||
               std::memcmp(type, "iCCP", 4) == 0 || std::memcmp(type, "cHRM", 4) == 0) {
      return false;  // a critical chunk we do not know, or one that changes colours
    }
    at += 12 + length;
  }
  if (bpp == 0 || w == 0 || h == 0 || w > 1 << 15 || h > 1 << 15) return false;
  const std::size_t stride = w * bpp;
  rows_.resize((stride + 1) * h + stride);  // the extra row is the zero row above the first
  unsigned char* zero_row = rows_.data() + (stride + 1) * h;
  std::memset(zero_row, 0, stride);
  std::size_t inflated = 0;
  if (libdeflate_zlib_decompress(inflater_, compressed_.data(), compressed_.size(), rows_.data(),
                                 (stride + 1) * h, &inflated) != LIBDEFLATE_SUCCESS ||
      inflated != (stride + 1) * h)
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  pixels.resize(static_cast<std::size_t>(w) * h);
  const unsigned char* prior = zero_row;
  for (std::uint32_t y = 0; y < h; ++y) {
    unsigned char* row = rows_.data() + y * (stride + 1) + 1;
    if (row[-1] > 4) return false;
    Unfilter(row[-1], row, prior, stride, bpp);
    gif::Pixel* out = pixels.data() + static_cast<std::size_t>(y) * w;
    if (bpp == 4) {
      ToPixels<4>(row, w, out);
    } else {
      ToPixels<3>(row, w, out);
    }
    prior = row;
  }
  return true;
}

}  // namespace ostrel::bench
