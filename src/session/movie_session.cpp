// SPDX-License-Identifier: MIT
// The movie recorder and player over a play session.
#include "session/movie_session.h"

#include <memory>
#include <mutex>
#include <utility>

#include "machine/cartridge.h"

namespace {

// The machine at power-on with the session's cartridge, exactly as a fresh machine has
// it: everything a state holds taken from a fresh machine with the image put in (a load
// alone leaves the LCD's dots and command latch as they were), the outputs at rest. With
// SliceLock held.
void PowerOnLocked(PlaySession& session) {
  auto fresh = std::make_unique<Machine>();
  const std::vector<uint8_t>& image = session.LoadedImageLocked();
  InsertImage(*fresh, image.data(), image.size());
  ApplyMachineState(*fresh, session.machine());
  ResetMachine(session.machine());
}

}  // namespace

void MovieSession::StartRecording(MovieStart start) {
  SetMode(MovieMode::Off);
  keys_.Clear();
  startState_.clear();
  {
    std::lock_guard<std::mutex> lock(session_.SliceLock);
    if (start == MovieStart::PowerOn) PowerOnLocked(session_);
    cartridgeCrc_ = session_.machine().CartridgeCrc;
    session_.ClearRewindLocked();
  }
  // From power-on the picture stays until the first frame draws over it.
  if (start == MovieStart::Here) startState_ = EncodeLiveState(session_.machine(), session_.screen());
  frame_.store(0, std::memory_order_relaxed);
  length_.store(0, std::memory_order_relaxed);
  SetMode(MovieMode::Recording);
}

void MovieSession::RestartRecordingHere() {
  if (Mode() != MovieMode::Recording) return;
  StartRecording(MovieStart::Here);
}

std::vector<uint8_t> MovieSession::RecordedFile() const { return EncodeMovie(cartridgeCrc_, startState_, keys_); }

MovieError MovieSession::SaveRecording(const std::string& path) const { return WriteMovieFile(path, RecordedFile()); }

MovieError MovieSession::StartPlaying(Movie movie) {
  {
    // The cartridge is loaded under SliceLock, from whichever thread the front end loads on.
    std::lock_guard<std::mutex> lock(session_.SliceLock);
    if (movie.CartridgeCrc != session_.machine().CartridgeCrc) return MovieError::OtherCartridge;
    SetMode(MovieMode::Off);
    if (movie.Start)
      ApplyMachineState(*movie.Start->Machine, session_.machine());
    else
      PowerOnLocked(session_);
    session_.ClearRewindLocked();
  }
  if (movie.Start) ShowStatePicture(session_.screen(), *movie.Start);
  keys_ = std::move(movie.Keys);
  cartridgeCrc_ = movie.CartridgeCrc;
  startState_.clear();
  frame_.store(0, std::memory_order_relaxed);
  length_.store(keys_.FrameCount(), std::memory_order_relaxed);
  SetMode(MovieMode::Playing);
  return MovieError::None;
}

void MovieSession::Stop() {
  if (Mode() == MovieMode::Playing) {
    ApplyHeldKeys(session_.machine(), 0);
    length_.store(0, std::memory_order_relaxed);
  }
  SetMode(MovieMode::Off);
}

void MovieSession::BeforeFrame() {
  const uint64_t frame = Frame();
  if (Mode() == MovieMode::Off) return;
  // Another cartridge was loaded (under SliceLock, maybe on another thread): the movie is
  // not its.
  uint32_t loaded = 0;
  {
    std::lock_guard<std::mutex> lock(session_.SliceLock);
    loaded = session_.machine().CartridgeCrc;
  }
  if (loaded != cartridgeCrc_) {
    Stop();
    return;
  }
  switch (Mode()) {
    case MovieMode::Off:
      return;
    case MovieMode::Recording:
      // A recording of MovieFrameLimit frames (over two years) records no more.
      if (keys_.Append(ReadHeldKeys(session_.machine()))) frame_.store(frame + 1, std::memory_order_relaxed);
      return;
    case MovieMode::Playing:
      if (frame >= keys_.FrameCount()) {
        Stop();
        return;
      }
      ApplyHeldKeys(session_.machine(), keys_.KeysAt(frame));
      frame_.store(frame + 1, std::memory_order_relaxed);
      return;
  }
}

void MovieSession::SteppedBack() {
  const uint64_t frame = Frame();
  if (Mode() == MovieMode::Off || frame == 0) return;
  if (Mode() == MovieMode::Recording) keys_.Truncate(frame - 1);
  frame_.store(frame - 1, std::memory_order_relaxed);
}
