// libFuzzer entry for the reader that repairs recordings left unfinished:
// clang++ -fsanitize=fuzzer,address,undefined
#include <cstddef>
#include <cstdint>

#include "recovery_scan_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!ostrel::gif::testing::ScanKeepsItsPromises(std::span(data, size))) __builtin_trap();
  return 0;
}
