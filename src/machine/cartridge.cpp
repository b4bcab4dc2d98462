// Cartridge loading and machine reset.
#include "machine/cartridge.h"

#include <fcntl.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/frame_driver.h"
#include "bus/memory.h"
#include "machine/platform.h"
#include "machine/outputs.h"
#include "machine/rewind.h"

namespace {

// Opens path for reading if it is a regular file. Special files (FIFOs, devices,
// directories) count as files that cannot be opened; O_NONBLOCK keeps a FIFO with no
// writer from hanging the open.
int OpenImage(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Reads of a regular file block as usual; drop the flag so they are not short.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Reads up to count bytes; a failed read simply ends the image there. Returns how many
// were read.
std::size_t ReadImage(int fd, uint8_t* into, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, into + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

void RestTone() {
  TonePreset.store(TonePresetSilent, std::memory_order_relaxed);
  ToneVolume.store(0, std::memory_order_relaxed);
}

}  // namespace

uint32_t CartridgeCrc = 0;

void ResetCpu(CpuState& state) {
  state.BA = 0;
  state.HL = 0;
  state.IX = 0;
  state.IY = 0;
  state.BR = 0;
  state.SC = 0;
  state.SP = 0x2000;  // just above RAM: the stack grows down from its top
  state.PC = 0x009A;
  state.CpuEnabled = 1;
  state.BudgetCounter = state.BudgetReload;
}

bool LoadCartridge(const std::string& path) {
  int fd = OpenImage(path);
  if (fd < 0) {
    ShowMessage("Cant open file!", "Error");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(SliceLock);
    std::memset(EmuMemory, 0, sizeof EmuMemory);
    const std::size_t imageBytes = ReadImage(fd, EmuMemory, CartridgeMaxBytes);
    ::close(fd);
    CartridgeCrc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), EmuMemory, static_cast<uInt>(imageBytes)));
    TimerSliceCount = 0;
    // RAM and the I/O block start clear whatever the image held there; the LCD data
    // port at 0x20FF is left alone.
    std::memset(EmuMemory + RamStart, 0, RegLcdData - RamStart);
    EmuMemory[RegKeys] = 0xFF;
    Cpu.BudgetReload = SliceBudget;
    Cpu.BudgetCounter = SliceBudget;
    LcdContrast = 31;
    ResetCpu(Cpu);
    Running.store(true, std::memory_order_relaxed);
    RumbleActive.store(0, std::memory_order_relaxed);
    RestTone();
    // The ring's frames are the last cartridge's.
    ClearRewindLocked();
  }
  return true;
}

void ResetCommand() {
  std::lock_guard<std::mutex> lock(SliceLock);
  if (!Running.load(std::memory_order_relaxed)) return;
  LcdContrast = 31;
  ResetCpu(Cpu);
  RumbleActive.store(0, std::memory_order_relaxed);
  RestTone();
}

void StopCommand() { Running.store(false, std::memory_order_relaxed); }
