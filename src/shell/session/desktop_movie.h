// SPDX-License-Identifier: MIT
// The desktop program's movie: the one MovieSession over DesktopSession(), and the frame
// observer that the desktop sets on its session for it. While a movie records or plays,
// the keyboard's and the pads' buttons reach the machine only at the start of a frame
// (the observer puts them in), never in the middle of one: a recording then notes exactly
// the keys each frame ran with, and a movie that plays is not disturbed by them.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "machine/movie.h"
#include "session/movie_session.h"
#include "session/play_session.h"

class DesktopMovie final : public FrameObserver {
 public:
  explicit DesktopMovie(PlaySession& session) : session_(session), movie_(session) {}

  // ---- On the thread that runs the session, between two frames (a frame-boundary task)
  // (or on any one thread once that thread has ended) ----

  // Starts recording from power-on (whatever was recording or playing ends; a recording
  // not taken with Stop is dropped), the host's buttons held from the first frame on.
  // Sets this object as the session's frame observer.
  void StartRecording();
  // Plays movie from its start (read for the loaded cartridge); OtherCartridge, with
  // nothing changed, when it is not this cartridge's. A recording not taken with Stop is
  // dropped. Sets this object as the observer.
  MovieError StartPlaying(Movie movie);
  // Ends the recording or the playing; the host's buttons are the machine's again.
  // Returns the movie file of the recording since the last start (empty when there was
  // none): also one that a cartridge load has ended at a frame's start.
  std::vector<uint8_t> Stop();
  // The machine was changed other than by a frame (a state loaded, a reset): a recording
  // starts a new branch from the machine as it now is; a movie that plays ends (its keys
  // no longer fit the machine).
  void MachineChanged();

  // ---- Any thread ----

  MovieMode Mode() const { return movie_.Mode(); }
  uint64_t Frame() const { return movie_.Frame(); }
  uint64_t Length() const { return movie_.Length(); }

  // The buttons the host (keyboard and pads) holds now, bit k for KeyIndex k. True when
  // the caller is to put them into the machine's KeyState itself; false while a movie
  // records or plays, when they go in at the next frame's start instead.
  bool HostKeys(uint16_t held);

  // FrameObserver, on the thread that runs the session.
  void BeforeFrame() override;
  void SteppedBack() override;

 private:
  // The host's buttons into the machine, and the key events write them again.
  void ReleaseKeys();

  PlaySession& session_;
  MovieSession movie_;
  // Sequentially consistent, both: a key event stores hostKeys_ and then reads
  // keysLatched_; a start sets keysLatched_ and then reads hostKeys_. Either the event
  // sees the latch (and leaves KeyState alone) or the start sees the event's keys (and
  // puts the same keys in).
  std::atomic<uint16_t> hostKeys_{0};
  std::atomic<bool> keysLatched_{false};
  // A recording was started and not yet taken by Stop. Session's thread.
  bool recording_ = false;
};

// The desktop program's one movie, over DesktopSession(); made on first use.
DesktopMovie& DesktopMovies();
