// libFuzzer entry for the BMP reader: clang++ -fsanitize=fuzzer,address,undefined
#include <cstddef>
#include <cstdint>

#include "gif/bmp_decoder.h"

// Feeds arbitrary bytes to DecodeBmp and traps when it reports success with a pixel count other
// than width times height.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ostrel::gif::DecodedImage out;
  if (ostrel::gif::DecodeBmp(std::span(data, size), out) &&
      out.pixels.size() != static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height)) {
    __builtin_trap();
  }
  return 0;
}
