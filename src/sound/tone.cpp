// The tone generator's shared inputs.
#include "sound/tone.h"

std::atomic<uint32_t> TonePreset{TonePresetSilent};
std::atomic<uint32_t> ToneVolume{0};
std::atomic<uint8_t> SoundEnabled{1};
