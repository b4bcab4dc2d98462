// SPDX-License-Identifier: MIT
// The save-state slots' files: which one a slot is, the previous file kept by a save, and
// a slot's picture.
#include "shell/play/state_slots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "display/shading.h"
#include "shell/settings/play.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::optional<uint32_t> StateFileCartridge(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (ReadStateFile(path, bytes) != StateError::None) return std::nullopt;
  uint32_t crc = 0;
  if (!StateHeaderCartridge(bytes.data(), bytes.size(), crc)) return std::nullopt;
  return crc;
}

std::string SlotFileToLoad(const std::string& settingsPath, const std::string& cartridgePath,
                           uint32_t cartridgeCrc, int slot) {
  const std::string own = CrcStateSlotPath(settingsPath, cartridgePath, cartridgeCrc, slot);
  return Exists(own) ? own : StateSlotPath(settingsPath, cartridgePath, slot);
}

std::string SlotFileToSave(const std::string& settingsPath, const std::string& cartridgePath,
                           uint32_t cartridgeCrc, int slot) {
  const std::string own = CrcStateSlotPath(settingsPath, cartridgePath, cartridgeCrc, slot);
  if (Exists(own)) return own;
  const std::string plain = StateSlotPath(settingsPath, cartridgePath, slot);
  if (!Exists(plain) || StateFileCartridge(plain) == cartridgeCrc) return plain;
  return own;
}

bool KeepForUndo(const std::string& slotPath) {
  const std::string kept = UndoSavePath(slotPath);
  std::vector<uint8_t> bytes;
  const StateError read = ReadStateFile(slotPath, bytes);
  if (read == StateError::Missing) return ::unlink(kept.c_str()) == 0 || errno == ENOENT;
  // Whatever is there (even a file that is no state) is kept whole; an empty file has
  // nothing to keep but is not lost either: it is no state.
  if (read != StateError::None) return false;
  if (bytes.empty()) return ::unlink(kept.c_str()) == 0 || errno == ENOENT;
  return WriteStateFile(kept, bytes) == StateError::None;
}

StateError UndoSave(const std::string& slotPath) {
  const std::string kept = UndoSavePath(slotPath);
  std::vector<uint8_t> before, now;
  const StateError readKept = ReadStateFile(kept, before);
  const StateError readNow = ReadStateFile(slotPath, now);
  if (readKept != StateError::None && readKept != StateError::Missing) return readKept;
  if (readNow == StateError::Missing && readKept == StateError::None) {
    // The save went into an empty slot and was undone: the undo of that puts it back.
    if (WriteStateFile(slotPath, before) != StateError::None) return StateError::WriteFailed;
    return ::unlink(kept.c_str()) == 0 || errno == ENOENT ? StateError::None : StateError::WriteFailed;
  }
  if (readNow != StateError::None) return readNow;
  // The save's file is kept first: at no moment is it gone.
  if (WriteStateFile(kept, now) != StateError::None) return StateError::WriteFailed;
  if (readKept == StateError::Missing || before.empty())
    return ::unlink(slotPath.c_str()) == 0 || errno == ENOENT ? StateError::None : StateError::WriteFailed;
  return WriteStateFile(slotPath, before);
}

bool SlotPicture(const std::string& path, uint32_t picture[LcdDots]) {
  std::vector<uint8_t> bytes;
  uint32_t crc = 0;
  if (ReadStateFile(path, bytes) != StateError::None || !StateHeaderCartridge(bytes.data(), bytes.size(), crc))
    return false;
  DecodedState state;
  if (DecodeState(bytes.data(), bytes.size(), crc, state) != StateError::None) return false;
  if (state.HasPicture) {
    std::copy(state.Picture, state.Picture + LcdDots, picture);
  } else {
    ShadeDots(state.Machine->LcdPixels, state.Machine->PreviousLcdPixels, state.Machine->LcdContrast, false, picture);
  }
  return true;
}
