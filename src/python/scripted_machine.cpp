// SPDX-License-Identifier: MIT
// One machine driven by a script.
#include "python/scripted_machine.h"

#include <mutex>
#include <utility>

#include "display/frame_buffer.h"
#include "machine/frame.h"

ScriptedMachine::ScriptedMachine(std::string image, SymbolTable symbols)
    : session_(std::make_unique<PlaySession>()), image_(std::move(image)), movie_(*session_) {
  Screen& screen = session_->screen();
  // Without a buffer the machine still runs, with no picture: ComposeSkin, the line stores
  // and the readers of the picture then do nothing.
  CreateFrameBuffer(screen, FrameWidth, FrameHeight);
  screen.ZoomDivisor.store(ScriptedZoom, std::memory_order_relaxed);
  screen.GreyEmulation.store(1, std::memory_order_relaxed);
  session_->LoadImage(reinterpret_cast<const uint8_t*>(image_.data()), image_.size());
  ComposeSkin(screen, ScriptedZoom);
  // The emulation thread's own frame, with nothing to present to and no window to shake:
  // zantivar-headless's frame.
  session_->Steps = DefaultFrameSteps();
  session_->Steps.EndOfFrame = [](Machine&) {};
  session_->Steps.Present = [](Screen&) {};
  debugger_ = std::make_unique<Debugger>(*session_, 0);
  debugger_->SetSymbols(std::move(symbols));
  debugger_->Continue();
}

bool ScriptedMachine::InsideFrame() const {
  const DebugPosition& p = debugger_->position();
  return p.inSlice || p.slice != 0;
}

int ScriptedMachine::AddHook(uint32_t address) { return debugger_->AddBreakpoint(address & AddressMask); }

bool ScriptedMachine::RemoveHook(int handle) {
  for (const Breakpoint& b : debugger_->breakpoints()) {
    if (b.id == handle) return debugger_->Delete(handle);
  }
  return false;
}

uint64_t ScriptedMachine::Run(uint64_t frames, const HookCall& onHook) {
  uint64_t ended = 0;
  while (ended < frames) {
    if (!HasHooks() && !InsideFrame()) {
      // Nothing to look for: the frame driver's own frame, as zantivar-headless runs it.
      BeginFrame();
      session_->RunFrame();
      frameBegun_ = false;
      ++frame_;
      ++ended;
      continue;
    }
    if (atStop_) {
      debugger_->Continue();
      atStop_ = false;
    }
    StopEvent event;
    BeginFrame();
    const StopReason reason = debugger_->Advance(event);
    if (debugger_->frameEnded()) {
      frameBegun_ = false;
      ++frame_;
      ++ended;
    }
    if (reason == StopReason::None) continue;
    atStop_ = true;
    if (reason != StopReason::Breakpoint) continue;
    if (onHook(event.id)) continue;
    // Ends the run after the hooked instruction.
    debugger_->Step(1);
    atStop_ = false;
    StopReason after = StopReason::None;
    while (after == StopReason::None) {
      BeginFrame();
      after = debugger_->Advance(event);
      if (debugger_->frameEnded()) {
        frameBegun_ = false;
        ++frame_;
        ++ended;
      }
    }
    atStop_ = true;
    break;
  }
  return ended;
}

void ScriptedMachine::BeginFrame() {
  if (frameBegun_) return;
  frameBegun_ = true;
  movie_.BeforeFrame();
}

void ScriptedMachine::RestartPosition(uint64_t frame) {
  frame_ = frame;
  frameBegun_ = false;
  debugger_->ResetPosition(frame_);
  debugger_->Continue();
  atStop_ = false;
}

// A reset changes the machine other than by a frame: a recording starts a new branch.
void ScriptedMachine::Reset() {
  session_->ResetCommand();
  movie_.RestartRecordingHere();
}

void ScriptedMachine::RecordMovie(bool fromPowerOn) {
  movie_.StartRecording(fromPowerOn ? MovieStart::PowerOn : MovieStart::Here);
  RestartPosition(fromPowerOn ? 0 : frame_);
}

MovieError ScriptedMachine::PlayMovie(Movie movie) {
  const MovieError error = movie_.StartPlaying(std::move(movie));
  if (error == MovieError::None) RestartPosition(0);
  return error;
}

std::vector<uint8_t> ScriptedMachine::StopMovie() {
  std::vector<uint8_t> recorded;
  if (movie_.Mode() == MovieMode::Recording) recorded = movie_.RecordedFile();
  movie_.Stop();
  return recorded;
}

std::vector<uint8_t> ScriptedMachine::SaveState() {
  return EncodeLiveState(session_->machine(), session_->screen());
}

StateError ScriptedMachine::LoadState(const uint8_t* bytes, std::size_t size) {
  auto state = std::make_unique<DecodedState>();
  const StateError error = DecodeState(bytes, size, session_->machine().CartridgeCrc, *state);
  if (error != StateError::None) return error;
  {
    std::lock_guard<std::mutex> lock(session_->SliceLock);
    ApplyMachineState(*state->Machine, session_->machine());
  }
  ShowStatePicture(session_->screen(), *state);
  // The state was taken between two frames; the debugger starts there too.
  RestartPosition(frame_);
  // A recording goes on from here as a new branch; a playing movie ends.
  if (movie_.Mode() == MovieMode::Recording)
    movie_.RestartRecordingHere();
  else
    movie_.Stop();
  return StateError::None;
}
