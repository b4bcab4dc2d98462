// SPDX-License-Identifier: MIT
// The desktop program's movie recorder and player, and its hold on the host's keys.
#include "shell/session/desktop_movie.h"

#include <utility>

#include "shell/session/desktop_session.h"

void DesktopMovie::StartRecording() {
  session_.SetFrameObserver(this);
  keysLatched_.store(true);
  ApplyHeldKeys(session_.machine(), hostKeys_.load());
  movie_.StartRecording(MovieStart::PowerOn);
  recording_ = true;
}

MovieError DesktopMovie::StartPlaying(Movie movie) {
  // Refused (another cartridge), nothing has changed.
  if (const MovieError error = movie_.StartPlaying(std::move(movie)); error != MovieError::None) return error;
  session_.SetFrameObserver(this);
  recording_ = false;
  keysLatched_.store(true);
  return MovieError::None;
}

std::vector<uint8_t> DesktopMovie::Stop() {
  std::vector<uint8_t> recorded;
  if (recording_) recorded = movie_.RecordedFile();
  recording_ = false;
  movie_.Stop();
  ReleaseKeys();
  return recorded;
}

void DesktopMovie::MachineChanged() {
  switch (movie_.Mode()) {
    case MovieMode::Off:
      return;
    case MovieMode::Recording:
      movie_.RestartRecordingHere();
      return;
    case MovieMode::Playing:
      Stop();
      return;
  }
}

bool DesktopMovie::HostKeys(uint16_t held) {
  hostKeys_.store(held);
  return !keysLatched_.load();
}

void DesktopMovie::ReleaseKeys() {
  if (!keysLatched_.load()) return;
  keysLatched_.store(false);
  ApplyHeldKeys(session_.machine(), hostKeys_.load());
}

void DesktopMovie::BeforeFrame() {
  // Recording: the buttons held now are this frame's, for the whole frame.
  if (movie_.Mode() == MovieMode::Recording) ApplyHeldKeys(session_.machine(), hostKeys_.load());
  movie_.BeforeFrame();
  // The movie has played to its end, or another cartridge was loaded: the host's keys
  // drive the machine again, from this frame on.
  if (movie_.Mode() == MovieMode::Off) ReleaseKeys();
}

void DesktopMovie::SteppedBack() { movie_.SteppedBack(); }

DesktopMovie& DesktopMovies() {
  static DesktopMovie movie(DesktopSession());
  return movie;
}
