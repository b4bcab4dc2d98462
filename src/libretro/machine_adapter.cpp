// SPDX-License-Identifier: MIT
// The libretro core's calls into the emulated machine: the only file of src/libretro that
// includes the machine's headers; the machine is a play session of the core's own (see
// machine_adapter.h).
#include "libretro/machine_adapter.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "bus/keys.h"
#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/shading.h"
#include "machine/cartridge.h"
#include "machine/frame.h"
#include "machine/platform.h"
#include "machine/rewind.h"
#include "machine/state.h"
#include "machine/version.h"
#include "session/play_session.h"
#include "shell/input/gamepad.h"
#include "sound/audio_stream.h"
#include "sound/tone.h"

namespace retro_machine {

namespace {

static_assert(LcdPictureWidth == LcdWidth && LcdPictureHeight == LcdHeight);
static_assert(HandheldPictureWidth == FrameWidth / 2 && HandheldPictureHeight == FrameHeight / 2);
static_assert(int{ButtonCount} == int{KeyCount} && int{Shake} == int{KeyShake} && int{Power} == int{KeyPower});

// The Normal size: the skin and the LCD at one pixel a dot.
constexpr int NormalZoom = 2;

MessageSink Sink = nullptr;

// The core's one machine and its screen: a new one at each Start, given back by Finish.
// The libretro front end calls the core on one thread at a time, so the session is run by
// that thread alone. A call outside Start and Finish gets a session made for it.
std::unique_ptr<PlaySession> CurrentSession;
// The tone generator's phase for that session's sound, wrapping at 2^32; back to 0 at each Start.
uint32_t SoundPhase = 0;

PlaySession& Session() {
  if (CurrentSession == nullptr) CurrentSession = std::make_unique<PlaySession>();
  return *CurrentSession;
}

void MessageToSink(const std::string& text, const std::string& caption) {
  if (Sink != nullptr) Sink(caption.empty() ? text : caption + ": " + text);
}

uint32_t LcdColours[LcdWidth * LcdHeight];
uint32_t HandheldColours[HandheldPictureWidth * HandheldPictureHeight];

// True while RunFrame runs a frame: only then is a presentation taken into the picture.
// The front end may show the last frame's picture again from its pointer until the next
// frame (a pause, its menu, a screenshot), so that nothing else (a state put back, as
// run-ahead does after every frame) may change it in between.
bool RunningFrame = false;

// The presentation: the handheld's visible part, copied as the frame buffer hands it over.
void CopyPresented(const uint32_t* pixels, int width, int height, int stride) {
  if (!RunningFrame || width != HandheldPictureWidth || height != HandheldPictureHeight) return;
  for (int y = 0; y < height; ++y)
    std::memcpy(HandheldColours + y * width, pixels + y * stride, sizeof(uint32_t) * width);
}

// The header's fields that a state's own length is read from.
constexpr std::size_t StateStoredLengthAt = 16;
constexpr std::size_t StateRawLengthAt = 12;

uint32_t Le32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// StateSize() of the loaded cartridge, found once after each insertion.
std::size_t FixedStateSize = 0;

// The largest state file for a payload of the machine's raw length: the header and what
// zlib's compression can make of that many bytes at worst.
std::size_t StateSizeFor(uint32_t rawLength) { return StateHeaderBytes + compressBound(rawLength); }

// What a cartridge load leaves as it was, put back to the program's start: a content that
// goes in is the machine at power-on, as in a program that has just started (the
// desktop's load keeps the last cartridge's dots, command latch and last result).
void PowerOn() {
  std::lock_guard<std::mutex> lock(Session().SliceLock);
  Machine& machine = Session().machine();
  machine.Cpu = CpuState{};
  std::memset(machine.LcdPixels, 0, sizeof machine.LcdPixels);
  std::memset(machine.PreviousLcdPixels, 0, sizeof machine.PreviousLcdPixels);
  machine.LcdCommandLatch = 0;
  ClearUnimplementedCounts(machine);
  SoundPhase = 0;
}

void Inserted() {
  const std::vector<uint8_t> state = EncodeLiveState(Session().machine(), Session().screen());
  FixedStateSize = state.size() >= StateHeaderBytes ? StateSizeFor(Le32(state.data() + StateRawLengthAt)) : 0;
}

}  // namespace

double FramesPerSecond() { return 60.0; }
double SamplesPerSecond() { return SoundStreamFormat.samplesPerSecond; }

std::string Version() {
  std::string line = VersionLine("Zantivar");  // "Zantivar 0.28\n"
  line = line.substr(line.find(' ') + 1);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

void SetMessageSink(MessageSink sink) {
  Sink = sink;
  SetMessageOperation(sink != nullptr ? MessageToSink : nullptr);
}

bool Start() {
  CurrentSession = std::make_unique<PlaySession>();
  Screen& screen = Session().screen();
  if (!CreateFrameBuffer(screen, FrameWidth, FrameHeight)) return false;
  screen.ZoomDivisor.store(NormalZoom, std::memory_order_relaxed);
  ComposeSkin(screen, NormalZoom);
  BlankLcdArea(screen);
  SetPresentOperation(screen, CopyPresented);
  // The front end's frame is the emulation thread's frame, without the window's shake.
  Session().Steps = DefaultFrameSteps();
  Session().Steps.EndOfFrame = [](Machine&) {};
  ReadLcdPicture(screen, LcdColours, NormalZoom);
  return true;
}

void Finish() {
  CurrentSession.reset();
  FixedStateSize = 0;
}

void InsertCartridge(const uint8_t* image, std::size_t size) {
  PowerOn();
  Session().LoadImage(image, size);
  Inserted();
}

bool LoadCartridgeFile(const std::string& path) {
  PowerOn();
  if (!Session().LoadCartridge(path)) return false;
  Inserted();
  return true;
}

void EjectCartridge() {
  Session().StopCommand();
  FixedStateSize = 0;
}

bool Running() { return Session().Running.load(std::memory_order_relaxed); }

uint16_t ButtonsOfPad(const PadInput& pad) {
  PadReading reading;
  reading.buttons[PadA] = pad.south;
  reading.buttons[PadB] = pad.east;
  reading.buttons[PadX] = pad.west;
  reading.buttons[PadY] = pad.north;
  reading.buttons[PadStart] = pad.start;
  reading.buttons[PadBack] = pad.select;
  reading.buttons[PadDpUp] = pad.up;
  reading.buttons[PadDpDown] = pad.down;
  reading.buttons[PadDpLeft] = pad.left;
  reading.buttons[PadDpRight] = pad.right;
  reading.axes[0] = pad.stickX;
  reading.axes[1] = pad.stickY;
  // Nothing held before: each half of the stick goes down at the press point.
  return PadButtonsHeld(HeldPadInputs(reading, 0));
}

void SetGreyEmulation(bool on) { Session().screen().GreyEmulation.store(on ? 1 : 0, std::memory_order_relaxed); }
bool GreyEmulation() { return Session().screen().GreyEmulation.load(std::memory_order_relaxed) != 0; }

void RunFrame(uint16_t buttons, bool handheld) {
  Machine& machine = Session().machine();
  for (int k = 0; k < KeyCount; ++k) machine.KeyState[k].store((buttons >> k) & 1, std::memory_order_relaxed);
  if (!Running()) return;
  RunningFrame = true;
  Session().RunFrame(handheld);
  RunningFrame = false;
  ReadLcdPicture(Session().screen(), LcdColours, NormalZoom);
}

const uint32_t* LcdPicture() { return LcdColours; }
const uint32_t* HandheldPicture() { return HandheldColours; }

void GenerateSound(uint8_t* out, uint32_t count) { GenerateTone(SoundPhase, Session(), out, count); }

bool Rumbling() { return Session().machine().RumbleActive.load(std::memory_order_relaxed) != 0; }

void Reset() { Session().ResetCommand(); }

std::size_t StateSize() { return Running() ? FixedStateSize : 0; }

bool SaveState(uint8_t* out, std::size_t size) {
  if (!Running() || size < FixedStateSize) return false;
  const std::vector<uint8_t> state = EncodeLiveState(Session().machine(), Session().screen());
  if (state.empty() || state.size() > size) return false;
  std::memcpy(out, state.data(), state.size());
  std::memset(out + state.size(), 0, size - state.size());
  return true;
}

bool LoadState(const uint8_t* bytes, std::size_t size, std::string& why) {
  if (!Running()) {
    why = "No cartridge is running.";
    return false;
  }
  // The state's own length, from its header; the rest must be the padding SaveState adds.
  // A header too short to say, or a length past the end, goes to the decoder whole, which
  // refuses it with its reason.
  std::size_t length = size;
  if (size >= StateHeaderBytes) {
    const std::size_t stated = StateHeaderBytes + std::size_t{Le32(bytes + StateStoredLengthAt)};
    if (stated <= size) length = stated;
  }
  if (std::any_of(bytes + length, bytes + size, [](uint8_t b) { return b != 0; })) {
    why = StateErrorText(StateError::Corrupt);
    return false;
  }
  auto state = std::make_unique<DecodedState>();
  if (const StateError error = DecodeState(bytes, length, Session().machine().CartridgeCrc, *state); error != StateError::None) {
    why = StateErrorText(error);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(Session().SliceLock);
    ApplyMachineState(*state->Machine, Session().machine());
  }
  // Into the frame buffer, as the desktop shows it (a state saved now holds it); the
  // pictures handed to the front end stay the last frame's.
  ShowStatePicture(Session().screen(), *state);
  return true;
}

uint8_t* Ram() { return Session().machine().EmuMemory + RamStart; }
std::size_t RamSize() { return IoStart - RamStart; }
uint32_t RamAddress() { return RamStart; }

}  // namespace retro_machine
