// The promises of the recovery reader, checked on any input: it never reads
// past the end, and what it calls whole stays whole once the trailer is
// added. Shared by the fuzz harness and the replay of its corpus.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/gif_scan.h"

namespace ostrel::gif::testing {

inline bool ScanKeepsItsPromises(std::span<const std::uint8_t> bytes) {
  const GifScan scan = ScanGif(bytes);
  if (scan.whole_length > bytes.size()) return false;
  if (!scan.is_gif) return scan.images == 0 && !scan.has_trailer;
  if (scan.images == 0 || scan.has_trailer) return true;
  std::vector<std::uint8_t> completed(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(scan.whole_length));
  completed.push_back(0x3B);
  const GifScan again = ScanGif(completed);
  return again.is_gif && again.has_trailer && again.images == scan.images && again.whole_length == scan.whole_length;
}

}  // namespace ostrel::gif::testing
