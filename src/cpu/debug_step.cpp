// The opcode pages over a bus that records every access.
#include "cpu/debug_step.h"

#include "bus/memory.h"
#include "cpu/page_main.h"

namespace {

// ReadMemory and WriteMemory as the run loop calls them, and each access noted.
class RecordingBus {
 public:
  explicit RecordingBus(BusRecord& record) : record_(&record) {}

  uint8_t Code(uint32_t address) const { return Note(BusAccessKind::CodeFetch, address, ReadMemory(address)); }
  uint8_t Read(uint32_t address) const { return Note(BusAccessKind::DataRead, address, ReadMemory(address)); }
  void Write(uint32_t address, uint8_t value) const {
    Note(BusAccessKind::DataWrite, address, value);
    WriteMemory(address, value);
  }

 private:
  uint8_t Note(BusAccessKind kind, uint32_t address, uint8_t value) const {
    if (record_->count < MaxBusAccesses) record_->accesses[record_->count++] = {kind, address, value};
    return value;
  }

  BusRecord* record_;
};

}  // namespace

bool StepInstruction(CpuState& s, BusRecord& record) {
  record.count = 0;
  if (!s.CpuEnabled) return false;
  s.BudgetCounter -= InstructionCost;
  ExecuteInstruction(s, RecordingBus(record));
  return true;
}
