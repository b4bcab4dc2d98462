// SPDX-License-Identifier: MIT
// The game pads on SDL2's game-controller layer, with no SDL video: the pads are found and
// read by polling, and SDL's joystick events are switched off so that nothing piles up in
// its event queue that no one reads.
#include "shell/input/sdl/gamepad_sdl.h"

#include <SDL.h>

#include <algorithm>

#include "files/files.h"
#include "sound/subsystem_sdl.h"

namespace {

// Read here rather than by SDL, so that only a regular file is read (a FIFO in its place
// would hang the start-up). A mapping database is some hundreds of kilobytes.
void AddMappingsFromFile(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, TextFileMaxBytes, text) || text.empty()) return;
  SDL_RWops* stream = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  if (stream == nullptr) return;
  // Lines SDL cannot read are skipped; a file with none it can is no error of ours.
  SDL_GameControllerAddMappingsFromRW(stream, 1);
}

PadReading ReadPad(SDL_GameController* controller) {
  PadReading reading;
  for (int button = 0; button < PadButtonCount; ++button)
    reading.buttons[button] =
        SDL_GameControllerGetButton(controller, SDL_GameControllerButton(button)) != 0;
  for (int axis = 0; axis < PadAxisCount; ++axis)
    reading.axes[axis] = SDL_GameControllerGetAxis(controller, SDL_GameControllerAxis(axis));
  return reading;
}

}  // namespace

static_assert(PadButtonCount == SDL_CONTROLLER_BUTTON_MAX);
static_assert(PadAxisCount == SDL_CONTROLLER_AXIS_MAX);

SdlGamepads::SdlGamepads(const std::string& mappingsPath) {
  // Before the subsystem starts: a mapping added for a pad already attached is not seen.
  AddMappingsFromFile(mappingsPath);
  if (!StartSdlSubsystem(SDL_INIT_GAMECONTROLLER)) return;
  active_ = true;
  SDL_GameControllerEventState(SDL_IGNORE);
  SDL_JoystickEventState(SDL_IGNORE);
  TakeNewPads();
}

SdlGamepads::~SdlGamepads() {
  for (const Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
  if (active_) StopSdlSubsystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepads::TakeNewPads() {
  std::vector<int> present;
  const int devices = SDL_NumJoysticks();
  for (int index = 0; index < devices; ++index) {
    const int id = SDL_JoystickGetDeviceInstanceID(index);
    if (id < 0) continue;
    present.push_back(id);
    auto known = [id](const Pad& pad) { return pad.id == id; };
    if (std::any_of(pads_.begin(), pads_.end(), known)) continue;
    if (std::find(refused_.begin(), refused_.end(), id) != refused_.end()) continue;
    if (!SDL_IsGameController(index)) continue;
    if (SDL_GameController* controller = SDL_GameControllerOpen(index))
      pads_.push_back({controller, id, 0});
    else
      refused_.push_back(id);
  }
  // An id is never handed out again once its device has gone.
  std::erase_if(refused_, [&](int id) {
    return std::find(present.begin(), present.end(), id) == present.end();
  });
}

void SdlGamepads::Poll() {
  held_ = 0;
  pressed_ = 0;
  if (!active_) return;
  // Reads the devices and finds those plugged in or pulled out.
  SDL_GameControllerUpdate();
  std::erase_if(pads_, [](const Pad& pad) {
    if (SDL_GameControllerGetAttached(pad.controller)) return false;
    SDL_GameControllerClose(pad.controller);
    return true;
  });
  TakeNewPads();
  for (Pad& pad : pads_) {
    const PadInputSet held = HeldPadInputs(ReadPad(pad.controller), pad.held);
    pressed_ |= held & ~pad.held;
    pad.held = held;
    held_ |= held;
  }
}

int SdlGamepads::PollInterval() const {
  return pads_.empty() ? PadPollIdleMilliseconds : PadPollConnectedMilliseconds;
}
