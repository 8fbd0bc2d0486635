#pragma once
// Re-encoding of whole image files held in memory.
#include <cstdint>
#include <span>

#include "platform/geometry.h"

namespace ostrel::platform {

enum ImageFormatCode : int { kBmp = 1, kJpeg = 2, kGif = 3, kTiff = 4, kPng = 5 };

// Decodes `input` and encodes it as `format_code` with the encoder's default
// settings. Returns 1 and replaces `output` entirely on success; returns 0
// and leaves `output` untouched on any failure (empty or undecodable input,
// unknown code).
int TranscodeImage(std::span<const std::uint8_t> input, int format_code, ImageBytes& output);

}  // namespace ostrel::platform
