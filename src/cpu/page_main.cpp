// The one-byte opcode page.
#include "cpu/cpu.h"

void ExecuteMainPage(CpuState& s, uint8_t op) {
  switch (op) {
    case 0xCE: {
      uint8_t second = ReadMemory(s.PC);
      s.PC += 1;
      ExecuteCePage(s, second);
      return;
    }
    case 0xCF: {
      uint8_t second = ReadMemory(s.PC);
      s.PC += 1;
      ExecuteCfPage(s, second);
      return;
    }
    default:
      UnimplementedOpcode(op);  // placeholder until the page is filled in
      return;
  }
}
