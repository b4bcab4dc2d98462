// The extension page behind prefix 0xCE.
#include "cpu/cpu.h"

void ExecuteCePage(CpuState& s, uint8_t op) {
  (void)s;
  UnimplementedOpcode(0xCE00 + op);  // placeholder until the page is filled in
}
