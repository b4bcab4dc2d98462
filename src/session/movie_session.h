// SPDX-License-Identifier: MIT
// Recording and playing input movies over a play session: the recorder notes the keys
// held at the start of each frame, the player sets them; a step back through the rewind
// ring takes either back one frame with it. Every front end records and plays through
// this one class (the headless runner calls BeforeFrame itself around its own frames;
// the desktop and the page set it as their session's FrameObserver).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/movie.h"
#include "session/play_session.h"

enum class MovieMode { Off, Recording, Playing };

// Where a recording starts.
enum class MovieStart {
  PowerOn,  // the loaded cartridge put in again: the machine as a fresh one has it at power-on
  Here,     // the machine as it is now: its state goes into the movie
};

// All of its commands run on the thread that runs the session, between two frames: in the
// desktop program and the page, from a frame-boundary task (PostAtFrameBoundary). Mode()
// and Frame() may be read from any thread (the speed title says what is going on).
class MovieSession : public FrameObserver {
 public:
  explicit MovieSession(PlaySession& session) : session_(session) {}

  // Starts a recording of the loaded cartridge (stopping whatever recording or playing
  // there was). PowerOn first puts the machine at power-on (the picture shown stays until
  // the first frame draws over it); Here keeps it as it is and takes its state (and
  // picture) as the movie's start. Either empties the rewind ring, so
  // that no step back can reach before the start. Takes SliceLock.
  void StartRecording(MovieStart start);
  // While recording: the machine was changed other than by a frame (a state load, the
  // Reset command); the movie starts again from the machine as it is, a new branch.
  // Takes SliceLock.
  void RestartRecordingHere();
  // The recording so far as a movie file.
  std::vector<uint8_t> RecordedFile() const;
  // Writes it atomically to path.
  MovieError SaveRecording(const std::string& path) const;

  // Puts the machine at the movie's start (power-on, the picture left until the first
  // frame; or its state, with its picture shown),
  // empties the rewind ring, and plays its keys from the next frame on. The movie must
  // have been read for the loaded cartridge (ReadMovie with the machine's CartridgeCrc);
  // OtherCartridge, with nothing changed, if not. Takes SliceLock.
  MovieError StartPlaying(Movie movie);

  // Ends the recording or the playing (the recording stays for RecordedFile); the keys
  // are the front end's again.
  void Stop();

  MovieMode Mode() const { return mode_.load(std::memory_order_relaxed); }
  // Frames recorded, or frames of the movie played so far.
  uint64_t Frame() const { return frame_.load(std::memory_order_relaxed); }
  // The playing movie's frames (0 when none plays).
  uint64_t Length() const { return length_.load(std::memory_order_relaxed); }
  const MovieKeys& RecordedKeys() const { return keys_; }

  // Before each frame: recording, the held keys are appended; playing, the movie's keys
  // of the frame are put into the machine, and once every frame of it has been played the
  // player stops (the keys let go, Mode() Off) and the frame runs with the front end's.
  // Either stops when another cartridge has been loaded since it started.
  void BeforeFrame() override;
  // After a step back: the recording loses its last frame, the player goes back one.
  void SteppedBack() override;

 private:
  void SetMode(MovieMode mode) { mode_.store(mode, std::memory_order_relaxed); }

  PlaySession& session_;
  std::atomic<MovieMode> mode_{MovieMode::Off};
  std::atomic<uint64_t> frame_{0};
  std::atomic<uint64_t> length_{0};
  // The recording's cartridge, start state (empty: power-on) and keys; or the movie played.
  uint32_t cartridgeCrc_ = 0;
  std::vector<uint8_t> startState_;
  MovieKeys keys_;
};
