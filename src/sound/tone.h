// The square-wave tone generator's shared inputs.
#pragma once

#include <atomic>
#include <cstdint>

// The preset that means silence.
constexpr uint32_t TonePresetSilent = 0x7FF;

// Put to rest (0x7FF) by the loader and the reset (user-interface thread) and by the
// frame driver (emulation thread); read by the sound thread.
extern std::atomic<uint32_t> TonePreset;

// Level of the wave's high half (low 8 bits used). Set to 0 by the loader and the reset.
extern std::atomic<uint32_t> ToneVolume;

// 0 forces silence. Written by the settings reader and the menu; read by the sound thread.
extern std::atomic<uint8_t> SoundEnabled;
