// SPDX-License-Identifier: MIT
// The opcode pages over a bus that records every access.
#include "cpu/debug_step.h"

#include "bus/memory.h"
#include "cpu/page_main.h"

namespace {

// ReadMemory and WriteMemory as the run loop calls them, and each access noted.
class RecordingBus {
 public:
  RecordingBus(Machine& m, BusRecord& record) : m_(&m), record_(&record) {}

  uint8_t Code(uint32_t address) const { return Note(BusAccessKind::CodeFetch, address, ReadMemory(*m_, address)); }
  uint8_t Read(uint32_t address) const { return Note(BusAccessKind::DataRead, address, ReadMemory(*m_, address)); }
  void Write(uint32_t address, uint8_t value) const {
    Note(BusAccessKind::DataWrite, address, value);
    WriteMemory(*m_, address, value);
  }
  void Unimplemented(int32_t code) const { UnimplementedOpcode(*m_, code); }

 private:
  uint8_t Note(BusAccessKind kind, uint32_t address, uint8_t value) const {
    if (record_->count < MaxBusAccesses) record_->accesses[record_->count++] = {kind, address, value};
    return value;
  }

  Machine* m_;
  BusRecord* record_;
};

}  // namespace

bool StepInstruction(Machine& m, BusRecord& record) {
  record.count = 0;
  CpuState& s = m.Cpu;
  if (!s.CpuEnabled) return false;
  s.BudgetCounter -= InstructionCost;
  ExecuteInstruction(s, RecordingBus(m, record));
  return true;
}
