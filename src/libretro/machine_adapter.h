// SPDX-License-Identifier: MIT
// What the libretro core asks of the emulated machine, and the one file of the core that
// reaches it. A libretro core runs one machine in its process, on the front end's thread:
// machine_adapter.cpp holds it as a PlaySession of its own (the machine and its screen)
// and is the only file here that includes the machine's headers or touches its state.
// The libretro side (libretro_core.cpp) sees plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace retro_machine {

// The LCD alone, and the handheld's picture at the Normal size (as zantivar-headless
// --screenshot writes it).
constexpr int LcdPictureWidth = 96;
constexpr int LcdPictureHeight = 64;
constexpr int HandheldPictureWidth = 250;
constexpr int HandheldPictureHeight = 300;

// The machine's pace: frames and tone samples a second.
double FramesPerSecond();
double SamplesPerSecond();

// The project's version ("0.28").
std::string Version();

// How the machine's messages ("Cant open file!") reach the front end.
using MessageSink = void (*)(const std::string& text);
void SetMessageSink(MessageSink sink);

// Once before anything else (the frame buffer, the skin at the Normal size); false when
// the frame buffer could not be had. Finish gives it back.
bool Start();
void Finish();

// Puts a cartridge image into the machine at power-on and runs it (the image's bytes, or
// the file at path read as the desktop reads it; false with the message when it cannot).
void InsertCartridge(const uint8_t* image, std::size_t size);
bool LoadCartridgeFile(const std::string& path);
// Stops the machine: no cartridge runs until the next one is put in.
void EjectCartridge();
bool Running();

// The handheld's buttons, in the order Left Right Up Down A B C Power Shake.
enum Button : int { Left = 0, Right, Up, Down, A, B, C, Power, Shake, ButtonCount };

// One pad as the front end reports it, in the desktop's pad terms: the south, east, west
// and north face buttons, Start, Select (the desktop's Back), the d-pad, and the left
// stick from -32768 to 32767 (y grows downwards).
struct PadInput {
  bool south = false, east = false, west = false, north = false;
  bool start = false, select = false;
  bool up = false, down = false, left = false, right = false;
  int16_t stickX = 0, stickY = 0;
};
// The buttons (bit i for Button i) that the pad holds under the desktop's pad layout; a
// stick half counts from the desktop's press point. A frame's buttons depend on that
// frame's input alone (no hysteresis), as run-ahead and netplay's replays need.
uint16_t ButtonsOfPad(const PadInput& pad);

// Grey emulation, as the desktop's option.
void SetGreyEmulation(bool on);
bool GreyEmulation();

// One frame with the buttons held (bit i for Button i), as the emulation thread runs it;
// with handheld the whole picture is presented too.
void RunFrame(uint16_t buttons, bool handheld);
// The last frame's picture, 0x00RRGGBB, rows top-down: the LCD's 96 x 64 dots as shaded,
// or the handheld's 250 x 300 pixels presented by the last frame run with handheld.
const uint32_t* LcdPicture();
const uint32_t* HandheldPicture();

// The tone generator's next count samples, 8-bit unsigned (silence 0x80).
void GenerateSound(uint8_t* out, uint32_t count);

// True while the rumble motor runs.
bool Rumbling();

// The Reset command.
void Reset();

// The machine's state in the desktop's state file format, followed by zero bytes up to
// StateSize(), the same for every state of the loaded cartridge (0 while none runs).
std::size_t StateSize();
bool SaveState(uint8_t* out, std::size_t size);
// Puts a state into the machine: the desktop's state file as it is, or followed by zero
// bytes (as SaveState writes it). Refused, with the desktop's reason in why and the
// machine left as it was, for anything the desktop refuses or padding that is not zero.
bool LoadState(const uint8_t* bytes, std::size_t size, std::string& why);

// The 4 KiB of RAM: where it lives, its size and its first address in the machine.
uint8_t* Ram();
std::size_t RamSize();
uint32_t RamAddress();

}  // namespace retro_machine
