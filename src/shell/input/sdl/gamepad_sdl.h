// SPDX-License-Identifier: MIT
// Game pads through SDL's game-controller layer: the pads plugged in and pulled out, and
// what each one holds, read when the user-interface thread polls.
#pragma once

#include <string>
#include <vector>

#include "shell/input/gamepad.h"

struct _SDL_GameController;

// How often to poll: often enough while a pad is connected that a press reaches KeyState
// within a frame, seldom otherwise so that the idle program stays near zero.
constexpr int PadPollConnectedMilliseconds = 8;
constexpr int PadPollIdleMilliseconds = 250;

class SdlGamepads {
 public:
  // Adds the mappings of the file at mappingsPath (SDL's gamecontrollerdb.txt form) when it
  // is a regular file, then opens SDL's game-controller subsystem alone and takes every
  // pad already connected. Without controller support it stays inert: no pad, no message.
  explicit SdlGamepads(const std::string& mappingsPath);
  // Lets go of the pads and quits the subsystem (SDL itself stays: the sound shares it).
  ~SdlGamepads();
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  // True while the subsystem is open.
  bool Active() const { return active_; }

  // Takes the pads plugged in since the last poll, lets go of those pulled out, and reads
  // every pad.
  void Poll();

  // The inputs that any pad held at the last poll.
  PadInputSet Held() const { return held_; }
  // The inputs that went down at the last poll, on any pad.
  PadInputSet Pressed() const { return pressed_; }
  // The pads taken.
  int Count() const { return static_cast<int>(pads_.size()); }
  // The time until the next poll, by whether a pad is connected.
  int PollInterval() const;

 private:
  struct Pad {
    _SDL_GameController* controller;
    int id;             // SDL's instance id
    PadInputSet held;   // at its last reading
  };

  void TakeNewPads();

  bool active_ = false;
  std::vector<Pad> pads_;
  // Instance ids of game controllers that could not be opened, not tried again.
  std::vector<int> refused_;
  PadInputSet held_ = 0;
  PadInputSet pressed_ = 0;
};
