// The frame driver: the emulation thread that paces and slices the machine, and the flags
// through which the rest of the program steers it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// True while a cartridge runs. Set by LoadCartridge, cleared by Stop and by the window's
// close (user-interface thread); read by the emulation thread at each pacing point.
extern std::atomic<bool> Running;

// Set once by the window's close; ends the emulation thread.
extern std::atomic<bool> QuitRequested;

// Held by the frame driver around each CPU slice and each line render; taken by a load
// or reset so that they land between two slices.
extern std::mutex SliceLock;

// ---- Play: pause, frame advance, fast-forward, rewind ----
// Set by the user-interface thread's commands and keys; read by the emulation thread at
// each pacing point while Running.

// No frame runs; the last picture stays (no blanking) and posted work is still carried out.
extern std::atomic<bool> Paused;
// Frames asked for while paused: each pacing point runs and presents one and counts it off.
extern std::atomic<uint32_t> FrameAdvances;
// Frames run FastForwardLimit times faster than full speed (0: unpaced), presented at most
// once a sixtieth of a second, the tone silent.
extern std::atomic<bool> FastForward;
// Each pacing point steps the rewind ring back one frame and shows it, instead of running
// a frame; paced at full speed.
extern std::atomic<bool> Rewinding;

// The fast-forward's cap, as a multiple of full speed; 0 runs frames unpaced. Written by
// the settings reader (user-interface thread); read by the emulation thread.
extern std::atomic<int32_t> FastForwardLimit;

// True while the tone must stay silent whatever the machine plays: paused, fast-forwarding
// or rewinding. Read by the sound thread.
bool PlaySilencesTone();

// Slices run since the title update last read and cleared it (emulation thread adds).
extern std::atomic<uint32_t> SpeedSliceCount;

// Slices 0..255 toward the next step of the 24-bit timer. Emulation thread and the
// loader, both under SliceLock.
extern uint32_t TimerSliceCount;

constexpr int SlicesPerFrame = 128;
constexpr int LinesPerFrame = 64;
constexpr int32_t SliceBudget = 128;

// The display status register's bit that reads set during the second half of a frame.
constexpr uint8_t DisplayStatusLateHalf = 0x10;

// Counter ticks per frame. Written by InitFrameDriver before the thread starts; read by
// the emulation thread.
extern int64_t FrameInterval;

// Counter reading at the start of the last frame or idle pass. Emulation thread.
extern int64_t LastFrameTime;

// The slice 0..127 within the frame being run. Emulation thread.
extern int32_t SliceIndex;

// The host's time as the driver sees it. The default is std::chrono::steady_clock and
// real sleeps; tests put a fake clock in its place. Set before the thread starts.
struct FrameClock {
  int64_t (*Now)();              // counter reading
  int64_t (*TicksPerSecond)();   // counter frequency
  void (*Spin)();                // called on each turn of the wait for a due frame
  void (*Sleep)(int milliseconds);
  // Sleeps until the counter reads reading (a sleep may end a little late, never early);
  // nullptr: the wait only spins.
  void (*SleepUntil)(int64_t reading) = nullptr;
};
FrameClock SteadyFrameClock();
// The clock in use. Written before the emulation thread starts (the shell, the tests);
// read by the emulation thread.
extern FrameClock ActiveFrameClock;

// The steps of a frame that reach outside the driver's own counters. The defaults are
// the machine's and the display's; the shell fills EndOfFrame with the window shake, the
// headless runner and the tests put their own in. Called on the emulation thread.
struct FrameSteps {
  void (*RunSlice)();          // one CPU slice (RunCpu on Cpu)
  void (*RenderLine)(int line);  // RenderLcdLine into LcdPixels
  void (*StoreLine)(int line);   // StoreLcdLine
  void (*EndOfFrame)();        // the window-shake step; nothing until the shell fills it
  void (*Present)();           // PresentFrame
  void (*BlankLcd)();          // BlankLcdArea
};
FrameSteps DefaultFrameSteps();
// The steps in use. Written before the emulation thread starts; read by it.
extern FrameSteps ActiveFrameSteps;

// The title's speed: slices counted over a second, as a percentage of 7,680 a second,
// in unsigned 32-bit arithmetic rounded down.
constexpr uint32_t SpeedPercent(uint32_t slices) { return slices * 10u / 768u; }

// FrameInterval from the clock's frequency (one sixtieth of it, truncated toward zero to
// 32 bits); LastFrameTime to 0. Once, before the thread starts.
void InitFrameDriver();

// One sixtieth of a counter frequency, as the driver paces by it.
int64_t FrameIntervalFor(int64_t ticksPerSecond);

// The pacing point: reads the clock once; if a frame is due, makes that reading
// LastFrameTime (a late frame is not caught up) and returns true.
bool FrameDue();

// How long before a frame is due the pacing wait stops sleeping and spins: the host's
// sleeps end late by a little, and the spin keeps the frame's start as exact as the
// counter allows. In microseconds.
constexpr int64_t PacingSpinMicroseconds = 500;

// One turn of the wait for a frame that is not yet due, between two pacing points: a
// sleep until PacingSpinMicroseconds before the frame is due when that is still ahead,
// then one turn of the spin. The emulation thread and the headless runner's pace report
// both wait through it, as FrameDriverStep calls it.
void WaitForFrame();

// A full slice's budget for the CPU: SliceBudget as both its reload and its counter.
// Every slice starts with it, and so does the machine at power-on.
void GiveSliceBudget();

// The steps of slice 0..127 around its CPU run, as RunFrame takes them with SliceLock
// held: before, the display status bit of the frame's half and the budget; after, the
// speed count, the slice's LCD line (slices 0..63) and the timers. A debugger that runs
// the slice's instructions one at a time between the two ends in RunFrame's state.
void BeginSlice(int slice);
void EndSlice(int slice);

// One frame: 128 slices with their lines and timers, the end-of-frame step and the
// presentation (left out when present is false). SliceLock is held around each slice with
// its line, never across the end-of-frame step or the presentation.
void RunFrame(bool present = true);

// The counter ticks from one frame's start to the next: FrameInterval, or less while
// fast-forwarding (none at all for an unlimited fast-forward).
int64_t DueInterval();

// What an idle pass found at its end.
enum class IdleOutcome { Quit, Resume, Again };

// One pass of the idle loop: clears the speed count, sleeps 100 ms, blanks the LCD area,
// silences the tone and presents (unless Running or QuitRequested cut it short).
IdleOutcome IdlePass();

// The thread's first step: silences the tone, takes LastFrameTime from the clock and
// starts at the pacing point.
void BeginEmulation();

// One turn of the emulation thread's loop: a check of QuitRequested and a pacing point,
// then a frame or an idle pass when one is due. False when the thread is to end.
bool FrameDriverStep();

// ---- Work at the frame boundary ----
// What must land between two whole frames (taking or applying a machine state, a step of
// the rewind ring, a debugger's stop) is handed to the emulation thread as a task: taking
// SliceLock alone would land between two slices of one frame. Any thread may post; the
// emulation thread runs the tasks once each, in the order posted, at its next frame
// boundary: after a frame has been presented, or in an idle pass (after its sleep) while
// no frame runs. SliceLock is not held: a task that reads or changes the machine takes it
// itself, since the user-interface thread's load and reset may still come in between.
// A task must not wait for the user-interface thread. Tasks still waiting when the
// thread ends are dropped (destroyed unrun) on its way out.
using FrameBoundaryTask = std::function<void()>;
void PostAtFrameBoundary(FrameBoundaryTask task);

// Runs the tasks posted so far. The driver calls it at each frame boundary; a program
// that runs frames itself (the headless runner, tests) calls it between two frames.
void RunFrameBoundaryTasks();

// Drops every task that waits (the thread's end, and tests).
void DropFrameBoundaryTasks();

// A frame run in RunFrame's place while Running (a debugger's, which runs the same slices
// one instruction at a time and may stop inside the frame). It returns true when it ran
// the frame to its end, false when it left it midway (the program quits, or Running was
// cleared at a stop): only a whole frame goes into the rewind ring. Set and cleared on the
// emulation thread, by a frame-boundary task; an empty one puts RunFrame back.
using FrameRunner = std::function<bool()>;
void SetFrameRunner(FrameRunner runner);

// The thread's body; returns 1 when QuitRequested ends it.
int EmulationThread();

// Starts EmulationThread on a std::thread.
std::thread StartEmulationThread();
