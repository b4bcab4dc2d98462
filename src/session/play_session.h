// SPDX-License-Identifier: MIT
// A play session: one machine with its screen, run by the host, and the play features over
// it (pause, frame advance, fast-forward, rewind, the frame-boundary tasks). It is the one
// way to run a machine: the emulation thread's loop, the pacing and the play flags all
// live here, so that nothing that runs one keeps a play loop of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/machine.h"
#include "display/frame_buffer.h"
#include "machine/frame.h"
#include "machine/rewind.h"

// The host's time as the session sees it. The default is std::chrono::steady_clock and
// real sleeps; tests put a fake clock in its place. Set before the thread starts.
struct FrameClock {
  int64_t (*Now)();              // counter reading
  int64_t (*TicksPerSecond)();   // counter frequency
  void (*Spin)();                // called on each turn of the wait for a due frame
  void (*Sleep)(int milliseconds);
  // Sleeps until the counter reads reading (a sleep may end a little late, never early);
  // nullptr: the wait only spins.
  void (*SleepUntil)(int64_t reading) = nullptr;
  // Called once on the pacing thread before its first wait (BeginEmulation); nullptr:
  // nothing. The steady clock's makes that thread's sleeps end as close to their reading
  // as the host allows.
  void (*BeginPacing)() = nullptr;
};
FrameClock SteadyFrameClock();

// The speed: slices counted over a second, as a percentage of 7,680 a second,
// in unsigned 32-bit arithmetic rounded down.
constexpr uint32_t SpeedPercent(uint32_t slices) { return slices * 10u / 768u; }

// One sixtieth of a counter frequency, as the session paces by it.
int64_t FrameIntervalFor(int64_t ticksPerSecond);

// How long before a frame is due the pacing wait stops sleeping and spins: the host's
// sleeps end late by a little (tens of microseconds once the steady clock's BeginPacing
// has taken the kernel's timer slack away), and the spin keeps the frame's start as exact
// as the counter allows. In microseconds: 60 of them a second are a small part of a core.
constexpr int64_t PacingSpinMicroseconds = 50;

// What an idle pass found at its end.
enum class IdleOutcome { Quit, Resume, Again };

// Work that must land between two whole frames (taking or applying a machine state, a
// step of the rewind ring, a debugger's stop): taking SliceLock alone would land between
// two slices of one frame.
using FrameBoundaryTask = std::function<void()>;

// A frame run in RunFrame's place while Running (a debugger's, which runs the same slices
// one instruction at a time and may stop inside the frame). It returns true when it ran
// the frame to its end, false when it left it midway (the program quits, or Running was
// cleared at a stop): only a whole frame goes into the rewind ring.
using FrameRunner = std::function<bool()>;

// Told of each frame a session's PlayFrame runs and of each step back through the rewind
// ring, on the thread that runs the session (to record or set the held keys of each
// frame, and take a frame back with each step). Set and cleared on that thread, between
// two frames.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  // A frame is about to run from its start (its keys are the ones to record, or to set).
  virtual void BeforeFrame() = 0;
  // The rewind ring has just put the machine one frame back.
  virtual void SteppedBack() = 0;
};

class PlaySession {
 public:
  PlaySession();
  ~PlaySession();
  PlaySession(const PlaySession&) = delete;
  PlaySession& operator=(const PlaySession&) = delete;

  Machine& machine() { return *machine_; }
  const Machine& machine() const { return *machine_; }
  Screen& screen() { return screen_; }

  // ---- Flags through which the session is steered ----

  // True while a cartridge runs. Set by LoadCartridge, cleared by Stop and at the end
  // (user-interface thread); read by the emulation thread at each pacing point.
  std::atomic<bool> Running{false};
  // Set once, when the session is to end; ends the emulation thread.
  std::atomic<bool> QuitRequested{false};
  // Held around each CPU slice and each line render; taken by a load or reset so that they
  // land between two slices.
  std::mutex SliceLock;

  // Set by the user-interface thread's commands and keys; read by the emulation thread at
  // each pacing point while Running.
  // No frame runs; the last picture stays (no blanking) and posted work is still carried out.
  std::atomic<bool> Paused{false};
  // Frames asked for while paused: each pacing point runs and presents one and counts it off.
  std::atomic<uint32_t> FrameAdvances{0};
  // Frames run FastForwardLimit times faster than full speed (0: unpaced), presented at
  // most once a sixtieth of a second, the tone silent.
  std::atomic<bool> FastForward{false};
  // Each pacing point steps the rewind ring back one frame and shows it, instead of running
  // a frame; paced at full speed.
  std::atomic<bool> Rewinding{false};
  // The fast-forward's cap, as a multiple of full speed; 0 runs frames unpaced.
  std::atomic<int32_t> FastForwardLimit{0};
  // 0 forces the tone silent (the "Sound Emulation" option). Written from the
  // user-interface thread; read by whatever generates the tone.
  std::atomic<uint8_t> SoundEnabled{1};

  // Slices run since the speed was last read and this cleared (the frames add).
  std::atomic<uint32_t> SpeedSliceCount{0};

  // The clock and the frame's outside steps. Written before the emulation thread starts;
  // read by it.
  FrameClock Clock = SteadyFrameClock();
  FrameSteps Steps = DefaultFrameSteps();

  // Counter ticks per frame (InitFrameDriver), and the counter reading at the start of the
  // last frame or idle pass. Emulation thread.
  int64_t FrameInterval = 0;
  int64_t LastFrameTime = 0;

  // ---- Commands ----

  // Loads the image at path and starts the machine. False, with the "Cant open file!"
  // message and nothing changed, when the path is not a readable regular file. Takes
  // SliceLock, so it lands between two slices; empties the rewind ring.
  bool LoadCartridge(const std::string& path);
  // The same with an image already read.
  void LoadImage(const uint8_t* image, std::size_t size);
  // The image of the last load (at most CartridgeMaxBytes), to put in again for a start
  // from power-on. With SliceLock held, or on the thread that runs the
  // session while no other thread loads.
  const std::vector<uint8_t>& LoadedImageLocked() const { return image_; }
  // The "Reset" command: only while Running. Takes SliceLock.
  void ResetCommand();
  // The "Stop Emulation" command: the session idles from its next pacing point.
  void StopCommand();

  // True while the tone must stay silent whatever the machine plays: paused,
  // fast-forwarding or rewinding. Read by the sound thread.
  bool PlaySilencesTone() const;

  // ---- The frame and the pacing ----

  // The machine, the screen, the steps, SliceLock and SpeedSliceCount, as a frame runs on them.
  FrameContext Frame();
  // One frame of the machine (RunFrame over Frame()).
  void RunFrame(bool present = true);

  // FrameInterval from the clock's frequency (one sixtieth of it, truncated toward zero to
  // 32 bits); LastFrameTime to 0. Once, before the thread starts.
  void InitFrameDriver();
  // The counter ticks from one frame's start to the next: FrameInterval, or less while
  // fast-forwarding (none at all for an unlimited fast-forward).
  int64_t DueInterval() const;
  // The pacing point: reads the clock once; if a frame is due, makes that reading
  // LastFrameTime (a late frame is not caught up) and returns true.
  bool FrameDue();
  // One turn of the wait for a frame that is not yet due, between two pacing points: a
  // sleep until PacingSpinMicroseconds before the frame is due when that is still ahead,
  // then one turn of the spin.
  void WaitForFrame();
  // One pass of the idle loop: clears the speed count, sleeps 100 ms, blanks the LCD area,
  // silences the tone and presents (unless Running or QuitRequested cut it short).
  IdleOutcome IdlePass();
  // The thread's first step: the clock's BeginPacing, then silences the tone, takes
  // LastFrameTime from the clock and starts at the pacing point.
  void BeginEmulation();
  // One turn of the emulation thread's loop: a check of QuitRequested and a pacing point,
  // then a frame or an idle pass when one is due. False when the thread is to end.
  bool FrameDriverStep();
  // The frame at a pacing point while Running: a step back while rewinding, nothing while
  // paused (unless a frame advance waits), otherwise a frame recorded into the rewind ring.
  // Run from timing callbacks of one's own, without the emulation thread: once per frame owed.
  void PlayFrame();
  // The thread's body; returns 1 when QuitRequested ends it.
  int EmulationThread();
  // Starts EmulationThread on a std::thread.
  std::thread StartEmulationThread();

  // ---- A host called back at its display's rate (a web page) ----
  // Such a host runs no emulation thread: at each callback it pumps the session, which
  // plays the frames owed since the last one exactly as the thread plays them.

  // The most frames one pump runs at full speed (a display at 120 or 144 Hz calls back
  // more often, not less); a backlog past it (a hidden tab, a slow machine) is dropped,
  // as the thread drops a late frame. While fast-forwarding at a limit, that many times
  // the limit.
  static constexpr int MaxFramesPerPump = 4;
  // How long one pump runs frames in an unlimited fast-forward, in microseconds.
  static constexpr int64_t UnlimitedFastForwardMicroseconds = 12'000;

  // What one pump did: the frames it ran, those of them whose sound is owed (none while
  // fast-forwarding: the tone is silent), and the frames it stepped back.
  struct PumpResult {
    int frames = 0;
    int soundFrames = 0;
    int rewound = 0;
  };

  // At the clock's reading now: while Running, the frames owed since the last pump,
  // each played as the thread plays a frame at a pacing point (a step back while
  // rewinding, nothing while paused, fast-forward at its limit or, unlimited, for
  // UnlimitedFastForwardMicroseconds, the rewind ring recorded); while no cartridge runs,
  // an idle pass (without its sleep) when a frame is owed. Then the frame-boundary tasks.
  // The first pump, and the first after a pause or the end of a fast-forward, owes one
  // frame.
  PumpResult PumpFrames(int64_t now);
  // While paused: one frame now, as a frame advance (nothing otherwise).
  PumpResult AdvanceFrameNow();

  // ---- Work at the frame boundary ----
  // Any thread may post; the emulation thread runs the tasks once each, in the order
  // posted, at its next frame boundary: after a frame has been presented, or in an idle
  // pass (after its sleep) while no frame runs. SliceLock is not held: a task that reads or
  // changes the machine takes it itself. A task must not wait for the user-interface
  // thread. Tasks still waiting when the thread ends are dropped on its way out.
  void PostAtFrameBoundary(FrameBoundaryTask task);
  // Runs the tasks posted so far. Whoever runs frames without the emulation thread calls it
  // between two frames.
  void RunFrameBoundaryTasks();
  // Drops every task that waits (the thread's end, and tests).
  void DropFrameBoundaryTasks();
  // Set and cleared on the emulation thread, by a frame-boundary task; an empty one puts
  // RunFrame back.
  void SetFrameRunner(FrameRunner runner);
  // The same for the frame observer (nullptr: none). PlayFrame tells it of each frame it
  // runs (before the frame, also before a frame runner's) and of each step back.
  void SetFrameObserver(FrameObserver* observer) { frameObserver_ = observer; }

  // ---- The rewind ring ----
  // Made and replaced on the user-interface thread, used by the emulation thread at frame
  // boundaries and cleared by a cartridge load; every use holds SliceLock.

  // Replaces the ring with one of seconds (0: none; at most MaxRewindSeconds). Allocates;
  // takes SliceLock.
  void SetRewindSeconds(int seconds);
  // Seconds the ring holds (0 when off). Any thread.
  int RewindSeconds() const;
  // After each frame that ran: the machine into the ring. Takes SliceLock.
  void RecordRewindFrame();
  // One frame back: the machine as it was after the frame before the last one shown, and
  // its picture shaded into the screen and presented. False when there is nothing older.
  // Takes SliceLock.
  bool RewindOneFrame();
  // Forgets every snapshot: they belong to the cartridge that was loaded. SliceLock held.
  void ClearRewindLocked();

 private:
  bool TakeFrameAdvance();

  std::unique_ptr<Machine> machine_;
  Screen screen_;

  // PacingSpinMicroseconds in counter ticks (InitFrameDriver). Emulation thread.
  int64_t pacingSpinTicks_ = 0;

  // A pumped session's pacing: the last pump's reading (-1: none, the next pump owes one
  // frame), the ticks owed toward the next frames, and whether the last pump
  // fast-forwarded (when that ends, pacing starts afresh).
  int64_t pumpLast_ = -1;
  int64_t pumpOwed_ = 0;
  bool pumpFast_ = false;
  // Ticks owed at a reading, times speed; due frames out of them, at most most (a backlog
  // past that dropped).
  int TakeDueFrames(int64_t now, int speed, int most);
  // Set while the thread is in the idle loop rather than at the pacing point.
  bool inIdleLoop_ = false;
  // When the last frame was presented, so that a fast-forward presents at most once a
  // sixtieth of a second.
  int64_t lastPresentTime_ = 0;

  // The posted tasks, under their own lock; tasksWaiting_ says that there are some, so
  // that a frame boundary with none costs one load.
  std::mutex taskLock_;
  std::vector<FrameBoundaryTask> tasks_;
  std::atomic<bool> tasksWaiting_{false};

  // The frame in RunFrame's place, if any, and the frame observer. Emulation thread.
  FrameRunner frameRunner_;
  FrameObserver* frameObserver_ = nullptr;

  // The last image loaded; under SliceLock.
  std::vector<uint8_t> image_;

  // The ring (null while rewinding is off) and its length in seconds; under SliceLock.
  std::unique_ptr<RewindRing> ring_;
  std::atomic<int> ringSeconds_{0};
  std::unique_ptr<uint32_t[]> rewindColours_;
};
