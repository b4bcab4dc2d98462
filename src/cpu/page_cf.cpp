// The extension page behind prefix 0xCF.
#include "cpu/cpu.h"

void ExecuteCfPage(CpuState& s, uint8_t op) {
  (void)s;
  UnimplementedOpcode(0xCF00 + op);  // placeholder until the page is filled in
}
