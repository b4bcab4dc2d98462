// Storage for the machine's outputs.
#include "machine/outputs.h"

std::atomic<uint32_t> TonePreset{TonePresetSilent};
std::atomic<uint32_t> ToneVolume{0};
std::atomic<uint8_t> RumbleActive{1};
