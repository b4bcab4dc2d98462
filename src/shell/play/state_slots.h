// SPDX-License-Identifier: MIT
// The save-state slots' files as the desktop program keeps them: which file a slot of a
// cartridge is (so that two cartridges of the same file name both keep working slots), the
// previous file that a save keeps for "Undo Save State", and what a slot file shows in the
// menus. No toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/state.h"

// The CRC-32 of the cartridge that the state file at path was saved from, when the file
// is a state file of this version with a sound header; nothing otherwise (missing,
// unreadable, damaged, not a state, another version).
std::optional<uint32_t> StateFileCartridge(const std::string& path);

// The file that loading slot 1..9 of the cartridge (its path and CRC-32) reads: the slot's
// file named with the CRC when there is one, else the plain one (StateSlotPath), which
// existing saves use.
std::string SlotFileToLoad(const std::string& settingsPath, const std::string& cartridgePath,
                           uint32_t cartridgeCrc, int slot);

// The file that saving into the slot writes: the CRC-named one when it exists, or when the
// plain one exists and is not a state of this cartridge (another cartridge's, or one that
// cannot be read as a state); else the plain one. A save never overwrites another
// cartridge's state.
std::string SlotFileToSave(const std::string& settingsPath, const std::string& cartridgePath,
                           uint32_t cartridgeCrc, int slot);

// Before a save into slotPath: its present file, if any, becomes UndoSavePath(slotPath)
// (replacing the one kept before); with no present file, the kept one is removed, so that
// an undo empties the slot again. False when the present file could not be kept (the save
// must not go on then).
bool KeepForUndo(const std::string& slotPath);

// "Undo Save State": the slot's file and the one KeepForUndo kept change places (the
// slot empties when it was empty before the save); a second undo redoes the save. Nothing
// happens, and the error says why, when the kept file is missing or unreadable, or a file
// could not be written.
StateError UndoSave(const std::string& slotPath);

// A slot file's picture for the menus: the picture it holds, or its dots shaded without
// grey. False when the file is not a readable state (of any cartridge).
bool SlotPicture(const std::string& path, uint32_t picture[LcdDots]);
