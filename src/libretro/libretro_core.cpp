// SPDX-License-Identifier: MIT
// The libretro API: Zantivar as a core of RetroArch and the other libretro front ends.
// The front end calls everything here on one thread. The machine is reached only through
// machine_adapter.h.
#include <libretro.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "libretro/machine_adapter.h"

namespace {

namespace machine = retro_machine;

retro_environment_t Environment = nullptr;
retro_video_refresh_t VideoRefresh = nullptr;
retro_audio_sample_batch_t AudioBatch = nullptr;
retro_input_poll_t InputPoll = nullptr;
retro_input_state_t InputState = nullptr;
retro_log_printf_t Log = nullptr;
retro_set_rumble_state_t SetRumble = nullptr;

void LogLine(retro_log_level level, const char* format, ...) {
  if (Log == nullptr) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Log(level, "%s\n", line);
}

void MachineMessage(const std::string& text) { LogLine(RETRO_LOG_ERROR, "Zantivar: %s", text.c_str()); }

// ---- Core options ----

constexpr const char* OptionPicture = "zantivar_picture";
constexpr const char* OptionGrey = "zantivar_grey_emulation";
constexpr const char* PictureLcd = "LCD";
constexpr const char* PictureHandheld = "Handheld";

retro_core_option_v2_definition OptionDefinitions[] = {
    {OptionPicture, "Picture", nullptr,
     "The LCD alone (96 x 64), or the whole handheld with the LCD in its screen (250 x 300).", nullptr,
     nullptr, {{PictureLcd, nullptr}, {PictureHandheld, nullptr}, {nullptr, nullptr}}, PictureLcd},
    {OptionGrey, "Grey Emulation", nullptr,
     "Dots that changed since the last frame are shown grey, as the handheld's slow LCD shows them.",
     nullptr, nullptr, {{"enabled", nullptr}, {"disabled", nullptr}, {nullptr, nullptr}}, "enabled"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};
retro_core_options_v2 Options = {nullptr, OptionDefinitions};

// For a front end without the option definitions: the same options as variables, the
// first value the default.
const retro_variable OptionVariables[] = {
    {OptionPicture, "Picture; LCD|Handheld"},
    {OptionGrey, "Grey Emulation; enabled|disabled"},
    {nullptr, nullptr},
};

void DeclareOptions() {
  unsigned version = 0;
  if (Environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2 &&
      Environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &Options))
    return;
  Environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(OptionVariables));
}

// The option's value as the front end holds it; nullptr when it has none.
const char* OptionValue(const char* key) {
  retro_variable variable = {key, nullptr};
  if (!Environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable)) return nullptr;
  return variable.value;
}

bool HandheldPicture = false;

int PictureWidth() { return HandheldPicture ? machine::HandheldPictureWidth : machine::LcdPictureWidth; }
int PictureHeight() { return HandheldPicture ? machine::HandheldPictureHeight : machine::LcdPictureHeight; }

void FillGeometry(retro_game_geometry& geometry) {
  geometry.base_width = static_cast<unsigned>(PictureWidth());
  geometry.base_height = static_cast<unsigned>(PictureHeight());
  geometry.max_width = machine::HandheldPictureWidth;
  geometry.max_height = machine::HandheldPictureHeight;
  // Square pixels, as the desktop shows both pictures.
  geometry.aspect_ratio = static_cast<float>(PictureWidth()) / static_cast<float>(PictureHeight());
}

// Reads the options; a change of picture tells the front end the new size, once the game
// runs (at its load the size goes with the system's timing).
void ApplyOptions(bool running) {
  const char* picture = OptionValue(OptionPicture);
  const bool handheld = picture != nullptr && std::strcmp(picture, PictureHandheld) == 0;
  const char* grey = OptionValue(OptionGrey);
  machine::SetGreyEmulation(grey == nullptr || std::strcmp(grey, "disabled") != 0);
  if (handheld != HandheldPicture) {
    HandheldPicture = handheld;
    if (!running) return;
    retro_game_geometry geometry{};
    FillGeometry(geometry);
    Environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &geometry);
  }
}

void ApplyOptionsIfChanged() {
  bool changed = false;
  if (Environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed) ApplyOptions(true);
}

// ---- Input ----

// The RetroPad by position, as the desktop's pad: B (south) is A, A (east) is B, Y and X
// (west and north) are C, Start is Power and Select is Shake.
const retro_input_descriptor InputDescriptors[] = {
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Left"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Up"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Down"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "A"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "B"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "C"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "C"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Power"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Shake"},
    {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X, "Pad Left/Right"},
    {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, "Pad Up/Down"},
    {0, 0, 0, 0, nullptr},
};

uint16_t ReadButtons() {
  InputPoll();
  auto held = [](unsigned id) { return InputState(0, RETRO_DEVICE_JOYPAD, 0, id) != 0; };
  machine::PadInput pad;
  pad.south = held(RETRO_DEVICE_ID_JOYPAD_B);
  pad.east = held(RETRO_DEVICE_ID_JOYPAD_A);
  pad.west = held(RETRO_DEVICE_ID_JOYPAD_Y);
  pad.north = held(RETRO_DEVICE_ID_JOYPAD_X);
  pad.start = held(RETRO_DEVICE_ID_JOYPAD_START);
  pad.select = held(RETRO_DEVICE_ID_JOYPAD_SELECT);
  pad.up = held(RETRO_DEVICE_ID_JOYPAD_UP);
  pad.down = held(RETRO_DEVICE_ID_JOYPAD_DOWN);
  pad.left = held(RETRO_DEVICE_ID_JOYPAD_LEFT);
  pad.right = held(RETRO_DEVICE_ID_JOYPAD_RIGHT);
  pad.stickX = InputState(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X);
  pad.stickY = InputState(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y);
  return machine::ButtonsOfPad(pad);
}

// ---- Sound ----

// Frames since the cartridge went in: frame n carries the samples from n / 60 s to
// (n + 1) / 60 s, 1,092 or 1,093 of them.
uint64_t FramesRun = 0;

uint32_t SamplesOfFrame(uint64_t frame) {
  const auto rate = static_cast<uint64_t>(machine::SamplesPerSecond());
  const auto fps = static_cast<uint64_t>(machine::FramesPerSecond());
  return static_cast<uint32_t>((frame + 1) * rate / fps - frame * rate / fps);
}

void SendSound() {
  // 8-bit unsigned mono into the front end's signed 16-bit stereo, a block at a time.
  constexpr uint32_t Block = 512;
  uint8_t samples[Block];
  int16_t stereo[2 * Block];
  for (uint32_t left = SamplesOfFrame(FramesRun); left > 0;) {
    const uint32_t count = left < Block ? left : Block;
    machine::GenerateSound(samples, count);
    for (uint32_t i = 0; i < count; ++i) {
      const auto value = static_cast<int16_t>((static_cast<int>(samples[i]) - 0x80) * 256);
      stereo[2 * i] = stereo[2 * i + 1] = value;
    }
    // A front end that takes none of a batch has its reasons: the rest is dropped.
    for (std::size_t sent = 0, took = 1; sent < count && took > 0; sent += took)
      took = AudioBatch(stereo + 2 * sent, count - sent);
    left -= count;
  }
}

// ---- Rumble ----

// The motor's state as last sent: -1 before the first frame, so the first frame says it.
int RumbleSent = -1;

void SendRumble() {
  if (SetRumble == nullptr) return;
  const int now = machine::Rumbling() ? 1 : 0;
  if (now == RumbleSent) return;
  RumbleSent = now;
  const uint16_t strength = now ? 0xFFFF : 0;
  SetRumble(0, RETRO_RUMBLE_STRONG, strength);
  SetRumble(0, RETRO_RUMBLE_WEAK, strength);
}

}  // namespace

// ---- The entry points ----

extern "C" {

RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

RETRO_API void retro_get_system_info(retro_system_info* info) {
  // Valid for the life of the core: made once.
  static const std::string version = machine::Version();
  std::memset(info, 0, sizeof *info);
  info->library_name = "Zantivar";
  info->library_version = version.c_str();
  info->valid_extensions = "min";
  info->need_fullpath = false;
  info->block_extract = false;
}

RETRO_API void retro_set_environment(retro_environment_t environment) {
  Environment = environment;
  retro_log_callback logging{};
  Log = Environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
  DeclareOptions();
  Environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(InputDescriptors));
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { VideoRefresh = callback; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) { AudioBatch = callback; }
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { InputPoll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { InputState = callback; }

RETRO_API void retro_init(void) {
  machine::SetMessageSink(MachineMessage);
  if (!machine::Start()) LogLine(RETRO_LOG_ERROR, "Zantivar: unable to create the frame buffer");
}

RETRO_API void retro_deinit(void) {
  machine::Finish();
  machine::SetMessageSink(nullptr);
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
  std::memset(info, 0, sizeof *info);
  FillGeometry(info->geometry);
  info->timing.fps = machine::FramesPerSecond();
  info->timing.sample_rate = machine::SamplesPerSecond();
}

RETRO_API bool retro_load_game(const retro_game_info* game) {
  if (game == nullptr) return false;
  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  if (!Environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
    LogLine(RETRO_LOG_ERROR, "Zantivar: the front end does not take XRGB8888 pictures");
    return false;
  }
  if (game->data != nullptr) {
    machine::InsertCartridge(static_cast<const uint8_t*>(game->data), game->size);
  } else if (game->path == nullptr || !machine::LoadCartridgeFile(game->path)) {
    return false;
  }
  ApplyOptions(false);
  FramesRun = 0;
  retro_rumble_interface rumble{};
  SetRumble = Environment(RETRO_ENVIRONMENT_GET_RUMBLE_INTERFACE, &rumble) ? rumble.set_rumble_state : nullptr;
  RumbleSent = -1;

  // The RAM for cheat searches and achievements, as the machine addresses it.
  retro_memory_descriptor ram{};
  ram.flags = RETRO_MEMDESC_SYSTEM_RAM;
  ram.ptr = machine::Ram();
  ram.start = machine::RamAddress();
  ram.len = machine::RamSize();
  ram.addrspace = "RAM";
  retro_memory_map map = {&ram, 1};
  Environment(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
  return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game(void) { machine::EjectCartridge(); }

RETRO_API unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }

RETRO_API void retro_reset(void) { machine::Reset(); }

RETRO_API void retro_run(void) {
  ApplyOptionsIfChanged();
  machine::RunFrame(ReadButtons(), HandheldPicture);
  if (HandheldPicture) {
    VideoRefresh(machine::HandheldPicture(), machine::HandheldPictureWidth, machine::HandheldPictureHeight,
                 machine::HandheldPictureWidth * sizeof(uint32_t));
  } else {
    VideoRefresh(machine::LcdPicture(), machine::LcdPictureWidth, machine::LcdPictureHeight,
                 machine::LcdPictureWidth * sizeof(uint32_t));
  }
  SendSound();
  SendRumble();
  ++FramesRun;
}

RETRO_API size_t retro_serialize_size(void) { return machine::StateSize(); }

RETRO_API bool retro_serialize(void* data, size_t size) {
  return machine::SaveState(static_cast<uint8_t*>(data), size);
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
  std::string why;
  if (machine::LoadState(static_cast<const uint8_t*>(data), size, why)) return true;
  LogLine(RETRO_LOG_WARN, "Zantivar: state refused: %s", why.c_str());
  return false;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API void* retro_get_memory_data(unsigned id) {
  return id == RETRO_MEMORY_SYSTEM_RAM ? machine::Ram() : nullptr;
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
  return id == RETRO_MEMORY_SYSTEM_RAM ? machine::RamSize() : 0;
}

}  // extern "C"
