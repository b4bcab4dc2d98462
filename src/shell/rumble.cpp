// The rumble shake's shared state.
#include "shell/rumble.h"

std::atomic<int32_t> RumbleStrength{1};
std::atomic<uint8_t> RumbleActive{1};
