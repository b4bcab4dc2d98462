// The frame driver: the emulation thread that paces and slices the machine, and the flags
// through which the rest of the program steers it.
#pragma once

#include <atomic>
#include <cstdint>

// True while a cartridge runs. Set by LoadCartridge, cleared by Stop and by the window's
// close (user-interface thread); read by the emulation thread at each pacing point.
extern std::atomic<bool> Running;

// Set once by the window's close; ends the emulation and sound threads.
extern std::atomic<bool> QuitRequested;

// Slices run since the title update last read and cleared it (emulation thread adds).
extern std::atomic<uint32_t> SpeedSliceCount;

// Slices 0..255 toward the next step of the 24-bit timer. Emulation thread and the
// loader, both under SliceLock.
extern uint32_t TimerSliceCount;

constexpr int SlicesPerFrame = 128;
constexpr int LinesPerFrame = 64;
constexpr int32_t SliceBudget = 128;
