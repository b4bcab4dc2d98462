// The rumble shake of the main window: its strength and its switch.
#pragma once

#include <atomic>
#include <cstdint>

// 0 none, 1 weak, 2 medium, 3 strong. Written by the settings reader and the menu
// (user-interface thread); read by the end-of-frame step (emulation thread).
extern std::atomic<int32_t> RumbleStrength;

// The window shakes while set. Cleared by load and reset; nothing in the machine sets it.
extern std::atomic<uint8_t> RumbleActive;
