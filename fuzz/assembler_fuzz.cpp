// SPDX-License-Identifier: MIT
// Fuzzes the assembler: any source text gives an image or an error, never a crash or a
// hang. The input is the main file; every other path the source names (.include,
// .incbin) reads the same bytes, so includes of itself and of each other are explored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "asm/assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  AsmResult result = Assemble("main.s", [&text](const std::string&, std::string& contents) {
    contents = text;
    return true;
  });
  // Exactly one of the two outcomes, and an error always says where.
  if (result.ok != result.errors.empty()) std::abort();
  for (const AsmError& e : result.errors) {
    if (e.line < 1 || e.column < 1 || e.message.empty()) std::abort();
    (void)FormatAsmError(e);
  }
  // The image is an address-space image: it never outgrows 1 MiB.
  if (result.image.size() > 0x100000) std::abort();
  return 0;
}
