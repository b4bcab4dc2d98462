// SPDX-License-Identifier: MIT
// One machine driven by a script: a play session with its screen, run frame after frame
// with no pacing, window or sound, as zantivar-headless runs it, with the debugger core
// beside it for the address hooks. Plain C++ over the core; the Python module wraps it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug/debugger.h"
#include "debug/symbols.h"
#include "machine/movie.h"
#include "machine/state.h"
#include "session/movie_session.h"
#include "session/play_session.h"

// The zoom divisor and grey emulation the screen is drawn with: the desktop's Normal size
// with grey emulation on, as zantivar-headless draws by default.
constexpr int ScriptedZoom = 2;

class ScriptedMachine {
 public:
  // The machine at power-on with image (the cartridge's bytes as read, at most
  // CartridgeMaxBytes are used) and the labels that go with it.
  ScriptedMachine(std::string image, SymbolTable symbols);
  ScriptedMachine(const ScriptedMachine&) = delete;
  ScriptedMachine& operator=(const ScriptedMachine&) = delete;

  Machine& machine() { return session_->machine(); }
  Screen& screen() { return session_->screen(); }
  const std::string& image() const { return image_; }
  const SymbolTable& symbols() const { return debugger_->symbols(); }

  // Frames completed since power-on (and since the machine's state was put in place by
  // SetFrame, for an unpickled machine).
  uint64_t frame() const { return frame_; }
  void SetFrame(uint64_t frame) { frame_ = frame; }
  // True between a hook's early end of a run and the end of that frame: the machine is
  // inside a frame, where no state can be taken.
  bool InsideFrame() const;

  // An address hook: the debugger core's breakpoint at address (20 bits). Returns its
  // handle; RemoveHook is false for a handle that is not one.
  int AddHook(uint32_t address);
  bool RemoveHook(int handle);
  bool HasHooks() const { return !debugger_->breakpoints().empty(); }

  // Called when PC reaches a hooked address, before its instruction, with the hook's
  // handle; false ends the run after that instruction. It may throw: the run ends there,
  // before the instruction, and the next run starts with it.
  using HookCall = std::function<bool(int handle)>;

  // Runs until frames more frames have ended (a run inside a frame finishes that one
  // first), or a hook asks to end. Returns the frames that ended.
  uint64_t Run(uint64_t frames, const HookCall& onHook);

  // The machine's Reset command (memory and timers stay; the frame count too).
  void Reset();

  // The state file's bytes (with the picture as shown), in the desktop's format.
  std::vector<uint8_t> SaveState();
  // Applies a state file's bytes; on a refusal the machine is left as it was. A state
  // puts the machine at a frame boundary.
  StateError LoadState(const uint8_t* bytes, std::size_t size);

  // ---- Input movies (between two frames, as states are) ----
  // Starts recording the keys of every frame from here on: from power-on (the machine put
  // back as a fresh one has it, the frame count at 0) or from the machine as it stands
  // (its state goes into the movie). A recording or movie under way is dropped.
  void RecordMovie(bool fromPowerOn);
  // Plays movie (read for this cartridge) from its start: the machine put there, the
  // frame count at 0, each frame's keys from the movie until its last frame has run.
  MovieError PlayMovie(Movie movie);
  // Ends the recording or the playing; the recording's movie file (empty when none was
  // recording).
  std::vector<uint8_t> StopMovie();
  MovieMode MovieModeNow() const { return movie_.Mode(); }
  // Frames recorded, or played of the movie.
  uint64_t MovieFrame() const { return movie_.Frame(); }

  // Held by the thread that runs the machine: a second one is refused, not raced.
  std::atomic<bool> Busy{false};

 private:
  std::unique_ptr<PlaySession> session_;
  std::unique_ptr<Debugger> debugger_;
  std::string image_;
  uint64_t frame_ = 0;
  // The last run ended at a stop (a hook): the next one aims the debugger again, so that
  // it does not stop before the same instruction twice.
  bool atStop_ = false;
  // The machine was put at a frame boundary other than by a frame (a state, a movie's
  // start): the debugger starts there.
  void RestartPosition(uint64_t frame);
  // The movie is told of each frame once, before its first instruction.
  void BeginFrame();
  bool frameBegun_ = false;
  MovieSession movie_;
};
