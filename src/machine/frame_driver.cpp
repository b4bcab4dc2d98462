// The frame driver's shared flags and counters.
#include "machine/frame_driver.h"

std::atomic<bool> Running{false};
std::atomic<bool> QuitRequested{false};
std::atomic<uint32_t> SpeedSliceCount{0};
uint32_t TimerSliceCount = 0;
