// SPDX-License-Identifier: MIT
// The browser front end's side of the core: the platform operations (present, message,
// the audio sink's samples) and the entry points that the page's script calls (frames,
// keys and pads, options, states, screenshots, the test hook's dumps). The page runs
// everything on its one thread: no emulation or sound thread is started here.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bus/keys.h"
#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/picture_changes.h"
#include "display/shading.h"
#include "display/skin.h"
#include "files/png_writer.h"
#include "machine/cartridge.h"
#include "machine/movie.h"
#include "session/movie_session.h"
#include "session/play_session.h"
#include "machine/platform.h"
#include "machine/rewind.h"
#include "machine/state.h"
#include "machine/state_dump.h"
#include "shell/input/gamepad.h"
#include "sound/tone.h"

// The page's one play session.
PlaySession& Session() {
  static PlaySession session;
  return session;
}

// The page's movie recorder and player, the session's frame observer while it records or
// plays (set from the first command on).
MovieSession& Movies() {
  static MovieSession movies(Session());
  return movies;
}

namespace {

// The last recording ended (by the page's Stop, or by a cartridge load, until the page
// takes it), and the movie file the page hands in to play.
std::vector<uint8_t> RecordedMovie;
bool RecordingEnded = false;
std::vector<uint8_t> MovieToPlay;

// Ends the recording or the playing movie; a recording's file is kept for the page.
void EndMovie() {
  if (Movies().Mode() == MovieMode::Recording) {
    RecordedMovie = Movies().RecordedFile();
    RecordingEnded = true;
  }
  Movies().Stop();
}

// Hands a message to the page, which shows it in a box with an OK button.
EM_JS(void, PageMessage, (const char* text, const char* caption), {
  Module.onMessage(UTF8ToString(text), UTF8ToString(caption));
});

void WebMessage(const std::string& text, const std::string& caption) { PageMessage(text.c_str(), caption.c_str()); }

// The last presentation's size. The page converts the frame buffer on its own thread
// (the only one) when it draws, so that a run of unpaced frames does not convert each.
int PresentedWidth = FrameWidth / 2;
int PresentedHeight = FrameHeight / 2;
bool Presented = false;

void WebPresent(const uint32_t*, int width, int height, int) {
  PresentedWidth = width;
  PresentedHeight = height;
  Presented = true;
}

// The picture the page draws: RGBA bytes of the presented part, transparent outside the
// handheld's outline.
uint8_t Picture[FrameWidth * FrameHeight * 4];

// Frames run since the last load, for the state dump.
uint64_t FramesSinceLoad = 0;

// The page's clock: the idle pass's sleep is the page's own frame callback, not a wait.
int64_t PageNow() { return static_cast<int64_t>(emscripten_get_now() * 1000.0); }
int64_t PageTicksPerSecond() { return 1'000'000; }
void NoSpin() {}
void NoSleep(int) {}

// Samples handed to the audio sink; one frame's worth is at most 1,093.
uint8_t SoundSamples[4096];
// The tone generator's phase, wrapping at 2^32: the page's sound is generated here alone.
uint32_t SoundPhase = 0;

// The browser's pads as the desktop's pad code reads them: the page puts one pad's
// reading here in SDL's order and asks which buttons it holds. The browser numbers its
// pads from 0; the first few are followed.
constexpr int WebPadCount = 4;
PadReading StagedPad;
PadInputSet PadInputsBefore[WebPadCount] = {};
// Inputs that went down on any pad since the page last asked, for the key window.
PadInputSet PadInputsPressed = 0;

// The state file last made by zantivar_save_state, and the one the page hands in for
// zantivar_load_state.
std::vector<uint8_t> SavedState;
std::vector<uint8_t> StateToLoad;

// The PNG file zantivar_screenshot made last.
std::vector<uint8_t> Screenshot;

// Converts the rectangle r of the presented part into out, RGBA rows of r's width,
// transparent outside the handheld's outline. The frame buffer's lock is held.
void ConvertRect(const uint32_t* frameBuffer, const PictureRect& r, uint8_t* out) {
  const int zoom = FrameWidth / PresentedWidth;
  const uint32_t* mask = ShapeMaskPicture();
  for (int y = r.top; y < r.top + r.height; ++y) {
    const uint32_t* row = frameBuffer + y * FrameStride;
    const uint32_t* maskRow = mask + y * zoom * SkinWidth;
    for (int x = r.left; x < r.left + r.width; ++x) {
      const uint32_t c = row[x];
      *out++ = static_cast<uint8_t>(c >> 16);
      *out++ = static_cast<uint8_t>(c >> 8);
      *out++ = static_cast<uint8_t>(c);
      *out++ = maskRow[x * zoom] != 0 ? 255 : 0;
    }
  }
}

// Converts the presented part into Picture.
void ConvertPicture() {
  Screen& screen = Session().screen();
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  if (screen.FrameBuffer == nullptr) return;
  ConvertRect(screen.FrameBuffer, PictureRect{0, 0, PresentedWidth, PresentedHeight}, Picture);
}

// What the page's canvas shows, so that a frame draws only the part of the picture that
// changed: its rectangle (left, top, width, height) and that part in RGBA.
PictureChanges CanvasChanges;
int32_t ChangedRect[4] = {};
uint8_t ChangedPicture[FrameWidth * FrameHeight * 4];

}  // namespace

extern "C" {

// Once, before anything else: the frame buffer, the skin at the Normal size, grey
// emulation on. False when the frame buffer could not be had.
EMSCRIPTEN_KEEPALIVE int zantivar_start() {
  SetMessageOperation(WebMessage);
  SetPresentOperation(Session().screen(), WebPresent);
  Session().Clock = FrameClock{PageNow, PageTicksPerSecond, NoSpin, NoSleep};
  Session().InitFrameDriver();
  Session().screen().GreyEmulation.store(1, std::memory_order_relaxed);
  Session().screen().ZoomDivisor.store(2, std::memory_order_relaxed);
  if (!CreateFrameBuffer(Session().screen(), FrameWidth, FrameHeight)) {
    ShowMessage("Unable to create the frame buffer", "Error");
    return 0;
  }
  ComposeSkin(Session().screen(), 2);
  BlankLcdArea(Session().screen());
  PresentFrame(Session().screen());
  Session().SetRewindSeconds(DefaultRewindSeconds);
  return 1;
}

// Loads the image at path (the page writes opened and fetched files into its own file
// system first) and starts it; false, with the loader's message, when it cannot.
EMSCRIPTEN_KEEPALIVE int zantivar_load(const char* path) {
  if (!Session().LoadCartridge(path)) return 0;
  // The movie was the last cartridge's: it ends (a recording waits for the page).
  EndMovie();
  ClearUnimplementedCounts(Session().machine());
  FramesSinceLoad = 0;
  return 1;
}

// Runs count frames at once, unpaced, each as the emulation thread runs it; while no
// cartridge runs, one idle pass instead (the LCD blanked and presented).
EMSCRIPTEN_KEEPALIVE void zantivar_run_frames(int count) {
  if (!Session().Running.load(std::memory_order_relaxed)) {
    Session().IdlePass();
    return;
  }
  for (int i = 0; i < count && Session().Running.load(std::memory_order_relaxed); ++i) {
    // As PlayFrame tells its observer: a movie records or sets this frame's keys.
    Movies().BeforeFrame();
    Session().RunFrame();
    // As the emulation thread does after each frame: the machine into the rewind ring.
    if (Session().RewindSeconds() > 0) Session().RecordRewindFrame();
    ++FramesSinceLoad;
  }
}

// The page's frame callback, at its timestamp now (milliseconds): the frames owed since
// the last call, played by the session as the desktop's emulation thread plays them
// (pacing, pause, fast-forward at its limit, rewind, the rewind ring). Returns the frames
// whose sound the page owes its sink (none while fast-forwarding or rewinding).
EMSCRIPTEN_KEEPALIVE int zantivar_pump(double now) {
  const PlaySession::PumpResult r = Session().PumpFrames(static_cast<int64_t>(now * 1000.0));
  FramesSinceLoad += static_cast<uint64_t>(r.frames);
  FramesSinceLoad -= std::min<uint64_t>(FramesSinceLoad, static_cast<uint64_t>(r.rewound));
  return r.soundFrames;
}

// The play features, as the desktop's commands set them.
EMSCRIPTEN_KEEPALIVE void zantivar_set_paused(int on) { Session().Paused.store(on != 0, std::memory_order_relaxed); }
EMSCRIPTEN_KEEPALIVE int zantivar_paused() { return Session().Paused.load(std::memory_order_relaxed) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void zantivar_set_fast_forward(int on) {
  Session().FastForward.store(on != 0, std::memory_order_relaxed);
}
EMSCRIPTEN_KEEPALIVE void zantivar_set_fast_forward_limit(int limit) {
  Session().FastForwardLimit.store(std::max(limit, 0), std::memory_order_relaxed);
}
EMSCRIPTEN_KEEPALIVE void zantivar_set_rewinding(int on) { Session().Rewinding.store(on != 0, std::memory_order_relaxed); }

// While paused: one frame now (the sound it owes: 1), as the desktop's frame advance.
EMSCRIPTEN_KEEPALIVE int zantivar_frame_advance() {
  const PlaySession::PumpResult r = Session().AdvanceFrameNow();
  FramesSinceLoad += static_cast<uint64_t>(r.frames);
  return r.soundFrames;
}

// Steps back one frame through the rewind ring, showing it; false when the ring holds
// nothing older (or no cartridge runs).
EMSCRIPTEN_KEEPALIVE int zantivar_rewind_frame() {
  if (!Session().Running.load(std::memory_order_relaxed) || !Session().RewindOneFrame()) return 0;
  if (FramesSinceLoad > 0) --FramesSinceLoad;
  // As PlayFrame tells its observer: a recording loses its last frame.
  Movies().SteppedBack();
  return 1;
}

// The rewind ring's length in seconds (0 turns rewinding off), as the desktop's
// RewindSeconds setting, up to its 3600; the ring is made here, never on a frame's path.
// The heap grows for it; when the browser gives less room than the ring needs, the ring
// is made as long as the room allows. Returns the seconds the ring holds.
EMSCRIPTEN_KEEPALIVE int zantivar_set_rewind_seconds(int seconds) {
  seconds = std::clamp(seconds, 0, MaxRewindSeconds);
  // The old ring goes first, so that its room counts toward the new one.
  Session().SetRewindSeconds(0);
  // A trial allocation that may fail (malloc returns null here, it does not abort): the
  // ring's own allocation would end the module. Kept in a volatile, so that the compiler
  // cannot drop the pair of calls and take the allocation as done.
  constexpr std::size_t Spare = 8u << 20;  // left over for states, screenshots and pictures
  while (seconds > 0) {
    const std::size_t bytes = static_cast<std::size_t>(RewindFramesFor(seconds)) * RewindRing::SnapshotBytes();
    void* volatile room = std::malloc(bytes + Spare);
    if (room != nullptr) {
      std::free(room);
      break;
    }
    seconds = seconds > 10 ? seconds * 3 / 4 : seconds - 1;
  }
  Session().SetRewindSeconds(seconds);
  return Session().RewindSeconds();
}

// The seconds the rewind ring holds now (0: off).
EMSCRIPTEN_KEEPALIVE int zantivar_rewind_seconds() { return Session().RewindSeconds(); }

EMSCRIPTEN_KEEPALIVE int zantivar_running() { return Session().Running.load(std::memory_order_relaxed) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void zantivar_reset() {
  Session().ResetCommand();
  // A recording starts a new branch from the reset machine; a playing movie ends.
  if (Movies().Mode() == MovieMode::Recording)
    Movies().RestartRecordingHere();
  else
    Movies().Stop();
}
EMSCRIPTEN_KEEPALIVE void zantivar_stop() { Session().StopCommand(); }

EMSCRIPTEN_KEEPALIVE void zantivar_set_key(int key, int held) {
  if (key >= 0 && key < KeyCount) Session().machine().KeyState[key].store(held ? 1 : 0, std::memory_order_relaxed);
}

EMSCRIPTEN_KEEPALIVE void zantivar_set_grey(int on) { Session().screen().GreyEmulation.store(on ? 1 : 0, std::memory_order_relaxed); }

EMSCRIPTEN_KEEPALIVE void zantivar_set_sound(int on) { Session().SoundEnabled.store(on ? 1 : 0, std::memory_order_relaxed); }

// The Normal (2) or Big (1) size: the skin composed again, the LCD blanked until the
// next frame stores its lines, and presented.
EMSCRIPTEN_KEEPALIVE void zantivar_set_zoom(int zoom) {
  zoom = zoom == 1 ? 1 : 2;
  Session().screen().ZoomDivisor.store(zoom, std::memory_order_relaxed);
  ComposeSkin(Session().screen(), zoom);
  BlankLcdArea(Session().screen());
  PresentFrame(Session().screen());
}

// The presented part as RGBA, converted now; its size from zantivar_picture_width/height.
EMSCRIPTEN_KEEPALIVE const uint8_t* zantivar_picture() {
  ConvertPicture();
  Presented = false;
  return Picture;
}
// The part of the presented picture that changed since the page last drew it (with
// whole, all of it: the canvas was cleared), converted into zantivar_changed_picture
// (RGBA rows of its width) at zantivar_changed_rect (left, top, width, height). Returns
// its pixels: 0 when nothing changed.
EMSCRIPTEN_KEEPALIVE int zantivar_take_changes(int whole) {
  Presented = false;
  Screen& screen = Session().screen();
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  if (screen.FrameBuffer == nullptr) return 0;
  if (whole) CanvasChanges.Forget();
  const PictureRect r = CanvasChanges.Take(screen.FrameBuffer, FrameStride, PresentedWidth, PresentedHeight);
  ChangedRect[0] = r.left;
  ChangedRect[1] = r.top;
  ChangedRect[2] = r.width;
  ChangedRect[3] = r.height;
  if (r.Empty()) return 0;
  ConvertRect(screen.FrameBuffer, r, ChangedPicture);
  return r.width * r.height;
}
EMSCRIPTEN_KEEPALIVE const int32_t* zantivar_changed_rect() { return ChangedRect; }
EMSCRIPTEN_KEEPALIVE const uint8_t* zantivar_changed_picture() { return ChangedPicture; }
EMSCRIPTEN_KEEPALIVE int zantivar_picture_width() { return PresentedWidth; }
EMSCRIPTEN_KEEPALIVE int zantivar_picture_height() { return PresentedHeight; }
// True when a presentation came since the picture was last converted.
EMSCRIPTEN_KEEPALIVE int zantivar_presented() { return Presented ? 1 : 0; }

// Where the LCD sits in the picture, and the size of one dot, at the current zoom.
EMSCRIPTEN_KEEPALIVE int zantivar_lcd_left() { return PresentedWidth == FrameWidth ? BigLcdLeft : NormalLcdLeft; }
EMSCRIPTEN_KEEPALIVE int zantivar_lcd_top() { return PresentedWidth == FrameWidth ? BigLcdTop : NormalLcdTop; }
EMSCRIPTEN_KEEPALIVE int zantivar_lcd_dot() { return PresentedWidth == FrameWidth ? 2 : 1; }

EMSCRIPTEN_KEEPALIVE const uint8_t* zantivar_lcd_pixels() { return Session().machine().LcdPixels; }

// The state dump, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* zantivar_state_json() {
  static std::string json;
  json = MachineStateJson(Session().machine(), Session().screen(), FramesSinceLoad, Session().screen().ZoomDivisor.load(std::memory_order_relaxed));
  return json.c_str();
}

// The slices run since the last call, as the title's speed percentage.
EMSCRIPTEN_KEEPALIVE int zantivar_speed_percent() {
  return static_cast<int>(SpeedPercent(Session().SpeedSliceCount.exchange(0, std::memory_order_relaxed)));
}

// The next count samples of the tone generator (8-bit unsigned, 65,536 a second), for
// the page's audio sink; count is cut to the buffer's size.
EMSCRIPTEN_KEEPALIVE const uint8_t* zantivar_sound(int count) {
  if (count < 0) count = 0;
  if (count > static_cast<int>(sizeof SoundSamples)) count = sizeof SoundSamples;
  GenerateTone(SoundPhase, Session(), SoundSamples, static_cast<uint32_t>(count));
  return SoundSamples;
}

// Where the page puts a pad's buttons (PadButtonCount bytes, 1 while down) and axes
// (PadAxisCount 16-bit values) before zantivar_pad_read.
EMSCRIPTEN_KEEPALIVE bool* zantivar_pad_buttons() { return StagedPad.buttons; }
EMSCRIPTEN_KEEPALIVE int16_t* zantivar_pad_axes() { return StagedPad.axes; }

// The buttons (bit i for button i) that the staged reading of pad holds under the layout,
// with the sticks' dead zone and its hysteresis as on the desktop; 0 for a pad past the
// first few. zantivar_pad_gone forgets a pad that is no longer there.
EMSCRIPTEN_KEEPALIVE int zantivar_pad_read(int pad) {
  if (pad < 0 || pad >= WebPadCount) return 0;
  const PadInputSet held = HeldPadInputs(StagedPad, PadInputsBefore[pad]);
  PadInputsPressed |= held & ~PadInputsBefore[pad];
  PadInputsBefore[pad] = held;
  return PadButtonsHeld(held);
}

// The first input that went down since the last call (-1: none), as the key window takes
// one press; the rest are forgotten.
EMSCRIPTEN_KEEPALIVE int zantivar_pad_take_press() {
  const PadInputSet pressed = PadInputsPressed;
  PadInputsPressed = 0;
  return pressed != 0 ? FirstPadInput(pressed) : -1;
}

// The inputs that drive each button (bit n for input n), as the settings file spells
// them, and their setting; a set with no input, or bits past the inputs, is refused.
EMSCRIPTEN_KEEPALIVE uint32_t zantivar_pad_layout(int key) { return key >= 0 && key < KeyCount ? PadLayout[key] : 0; }
EMSCRIPTEN_KEEPALIVE uint32_t zantivar_pad_default(int key) {
  return key >= 0 && key < KeyCount ? DefaultPadLayout[key] : 0;
}
EMSCRIPTEN_KEEPALIVE const char* zantivar_pad_layout_text(int key) {
  static std::string text;
  text = FormatPadInputs(zantivar_pad_layout(key));
  return text.c_str();
}
EMSCRIPTEN_KEEPALIVE int zantivar_set_pad_layout(int key, uint32_t inputs) {
  if (key < 0 || key >= KeyCount || inputs == 0 || (inputs >> PadInputCount) != 0) return 0;
  PadLayout[key] = inputs;
  return 1;
}
EMSCRIPTEN_KEEPALIVE void zantivar_pad_gone(int pad) {
  if (pad >= 0 && pad < WebPadCount) PadInputsBefore[pad] = 0;
}

// A PNG file of the picture as the page shows it (the skin and the LCD at the current
// size), or with lcd of the bare LCD at 96 x 64, through the project's one PNG writer;
// its bytes from zantivar_screenshot_bytes. 0 when it could not be made.
EMSCRIPTEN_KEEPALIVE int zantivar_screenshot(int lcd) {
  std::vector<uint8_t> rgb;
  int width = LcdWidth;
  int height = LcdHeight;
  if (lcd) {
    rgb = LcdColours(Session().screen(), Session().screen().ZoomDivisor.load(std::memory_order_relaxed));
  } else {
    ConvertPicture();
    const uint8_t* rgba = Picture;
    width = PresentedWidth;
    height = PresentedHeight;
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
      rgb[i] = rgba[j];
      rgb[i + 1] = rgba[j + 1];
      rgb[i + 2] = rgba[j + 2];
    }
  }
  Screenshot = EncodePng(width, height, rgb);
  return static_cast<int>(Screenshot.size());
}
EMSCRIPTEN_KEEPALIVE const uint8_t* zantivar_screenshot_bytes() { return Screenshot.data(); }

// The CRC-32 by which states name the loaded cartridge; 0 before the first load.
EMSCRIPTEN_KEEPALIVE uint32_t zantivar_cartridge_crc() { return Session().machine().CartridgeCrc; }

// Makes the state file of the machine as it stands between two frames, in the desktop's
// format; its bytes from zantivar_saved_state. 0 when no cartridge runs.
EMSCRIPTEN_KEEPALIVE int zantivar_save_state() {
  if (!Session().Running.load(std::memory_order_relaxed)) return 0;
  SavedState = EncodeLiveState(Session().machine(), Session().screen());
  return static_cast<int>(SavedState.size());
}
EMSCRIPTEN_KEEPALIVE const uint8_t* zantivar_saved_state() { return SavedState.data(); }

// Room for a state file of size bytes, which the page fills before zantivar_load_state;
// null for a size no state file has.
EMSCRIPTEN_KEEPALIVE uint8_t* zantivar_state_input(int size) {
  if (size < 0 || static_cast<std::size_t>(size) > StateFileLimit) return nullptr;
  StateToLoad.assign(static_cast<std::size_t>(size), 0);
  return StateToLoad.data();
}

// Puts the state file handed in into the running machine and shows its picture; the
// frames count again from it. Null when done, else why it was refused (nothing of the
// machine changed then).
EMSCRIPTEN_KEEPALIVE const char* zantivar_load_state() {
  if (!Session().Running.load(std::memory_order_relaxed)) return "No cartridge is running.";
  auto state = std::make_unique<DecodedState>();
  const StateError error = DecodeState(StateToLoad.data(), StateToLoad.size(), Session().machine().CartridgeCrc, *state);
  StateToLoad.clear();
  if (error != StateError::None) return StateErrorText(error);
  ApplyMachineState(*state->Machine, Session().machine());
  ShowStatePicture(Session().screen(), *state);
  FramesSinceLoad = 0;
  // A recording goes on from here as a new branch; a playing movie ends.
  if (Movies().Mode() == MovieMode::Recording)
    Movies().RestartRecordingHere();
  else
    Movies().Stop();
  return nullptr;
}

// ---- Input movies ----
// The page's commands run between two frames (the page has one thread), as the desktop
// posts them to its frame boundary.

// Starts recording from power-on (the machine put back as a fresh one has it): 1, or 0
// when no cartridge runs. A recording under way is dropped (zantivar_movie_stop takes it).
EMSCRIPTEN_KEEPALIVE int zantivar_movie_record() {
  if (!Session().Running.load(std::memory_order_relaxed)) return 0;
  Session().SetFrameObserver(&Movies());
  RecordingEnded = false;
  Movies().StartRecording(MovieStart::PowerOn);
  FramesSinceLoad = 0;
  return 1;
}

// The movie file of a recording that ended (with a cartridge load, or a movie played over
// it) and has not been taken yet (its bytes from zantivar_movie_bytes): its size, or 0
// when there is none. zantivar_movie_stop ends the recording or the playing movie first.
EMSCRIPTEN_KEEPALIVE int zantivar_movie_ended() {
  if (!RecordingEnded) return 0;
  RecordingEnded = false;
  return static_cast<int>(RecordedMovie.size());
}
EMSCRIPTEN_KEEPALIVE int zantivar_movie_stop() {
  EndMovie();
  return zantivar_movie_ended();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* zantivar_movie_bytes() { return RecordedMovie.data(); }

// Room for a movie file of size bytes, which the page fills before zantivar_movie_play;
// null for a size no movie file has.
EMSCRIPTEN_KEEPALIVE uint8_t* zantivar_movie_input(int size) {
  if (size < 0 || static_cast<std::size_t>(size) > MovieFileLimit) return nullptr;
  MovieToPlay.assign(static_cast<std::size_t>(size), 0);
  return MovieToPlay.data();
}

// Plays the movie file handed in from its start (the frames count from it). Null when it
// plays, else why it was refused (nothing changed then: a recording goes on).
EMSCRIPTEN_KEEPALIVE const char* zantivar_movie_play() {
  if (!Session().Running.load(std::memory_order_relaxed)) return "No cartridge is running.";
  Movie movie;
  const MovieError error = DecodeMovie(MovieToPlay.data(), MovieToPlay.size(), Session().machine().CartridgeCrc, movie);
  MovieToPlay.clear();
  if (error != MovieError::None) return MovieErrorText(error);
  // A recording under way ends (kept for zantivar_movie_ended) as the movie starts.
  EndMovie();
  Session().SetFrameObserver(&Movies());
  Movies().StartPlaying(std::move(movie));
  FramesSinceLoad = 0;
  return nullptr;
}

// 0 off, 1 recording, 2 playing; the frames recorded, or played of the movie.
EMSCRIPTEN_KEEPALIVE int zantivar_movie_mode() { return static_cast<int>(Movies().Mode()); }
EMSCRIPTEN_KEEPALIVE double zantivar_movie_frame() { return static_cast<double>(Movies().Frame()); }

}  // extern "C"
