// What the machine drives outside itself: the tone for the sound generator and the rumble
// motor for the window shake. The machine's state, read by the sound and the shell.
#pragma once

#include <atomic>
#include <cstdint>

// The preset that means silence.
constexpr uint32_t TonePresetSilent = 0x7FF;

// Put to rest (0x7FF) by the loader and the reset (user-interface thread) and by the
// frame driver (emulation thread); read by the sound thread.
extern std::atomic<uint32_t> TonePreset;

// Level of the wave's high half (low 8 bits used). Set to 0 by the loader and the reset;
// read by the sound thread.
extern std::atomic<uint32_t> ToneVolume;

// The window shakes while set. Cleared by load and reset (user-interface thread); nothing
// in the machine sets it. Read by the end-of-frame shake step (emulation thread).
extern std::atomic<uint8_t> RumbleActive;
