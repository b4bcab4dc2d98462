// SPDX-License-Identifier: MIT
// A libretro front end of the tests' own: it loads the built core with dlopen, answers
// its environment calls, and keeps what the core hands over (pictures, sound, the
// options, the input descriptors, the memory map, the rumble) for the tests to look at.
// A process runs one core, so there is one front end.
#pragma once

#include <libretro.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TestFrontend {
 public:
  // Loads the core at path and connects the callbacks; aborts the test program when it
  // cannot (every test needs it).
  static TestFrontend& Open(const std::string& path);
  static TestFrontend& Get();

  // retro_init, and retro_deinit with everything recorded forgotten.
  void Init();
  void Deinit();

  // retro_load_game with the file's bytes (and its path), or with its path alone.
  bool LoadBytes(const std::string& path);
  bool LoadPath(const std::string& path);
  void Unload();

  // One retro_run with the RetroPad ids in held (RETRO_DEVICE_ID_JOYPAD_*) down and the
  // left stick at (stickX, stickY).
  void Run(const std::set<unsigned>& held = {}, int16_t stickX = 0, int16_t stickY = 0);
  void RunFrames(int count) {
    for (int i = 0; i < count; ++i) Run();
  }

  // The last picture, 0xRRGGBB (the unused byte masked off), and its size.
  const std::vector<uint32_t>& Picture() const { return picture_; }
  unsigned PictureWidth() const { return pictureWidth_; }
  unsigned PictureHeight() const { return pictureHeight_; }
  int VideoCalls() const { return videoCalls_; }
  // What the last picture's pointer shows now: a front end shows it again from there
  // (paused, in its menu, in a screenshot) until the next frame.
  std::vector<uint32_t> PictureAtItsPointer() const;

  // Stereo sample frames the core sent during each retro_run, in order, and every sample.
  const std::vector<std::size_t>& SoundPerRun() const { return soundPerRun_; }
  const std::vector<int16_t>& Sound() const { return sound_; }

  // The options as the front end holds them; a change is reported to the core's next
  // GET_VARIABLE_UPDATE.
  void SetOption(const std::string& key, const std::string& value);
  // The options the core declared: key -> (its values, its default).
  std::map<std::string, std::pair<std::vector<std::string>, std::string>> declaredOptions;
  std::map<std::string, std::string> optionLabels;

  // What the core said through the environment.
  retro_pixel_format pixelFormat = RETRO_PIXEL_FORMAT_0RGB1555;
  bool pixelFormatSet = false;
  std::vector<retro_input_descriptor> descriptors;
  std::vector<std::string> descriptorNames;
  std::vector<retro_memory_descriptor> memoryMap;
  std::vector<retro_game_geometry> geometries;  // each SET_GEOMETRY
  // Each set_rumble_state call: port, effect, strength.
  struct RumbleCall {
    unsigned port;
    retro_rumble_effect effect;
    uint16_t strength;
  };
  std::vector<RumbleCall> rumbleCalls;
  bool offerRumble = true;
  // What GET_CORE_OPTIONS_VERSION answers: 2 takes the option definitions, 0 the
  // variables of the oldest front ends.
  unsigned optionsVersion = 2;
  std::vector<std::string> logLines;

  // The core's entry points.
  void (*retro_init)();
  void (*retro_deinit)();
  unsigned (*retro_api_version)();
  void (*retro_get_system_info)(retro_system_info*);
  void (*retro_get_system_av_info)(retro_system_av_info*);
  void (*retro_set_environment)(retro_environment_t);
  void (*retro_set_video_refresh)(retro_video_refresh_t);
  void (*retro_set_audio_sample)(retro_audio_sample_t);
  void (*retro_set_audio_sample_batch)(retro_audio_sample_batch_t);
  void (*retro_set_input_poll)(retro_input_poll_t);
  void (*retro_set_input_state)(retro_input_state_t);
  void (*retro_reset)();
  void (*retro_run)();
  size_t (*retro_serialize_size)();
  bool (*retro_serialize)(void*, size_t);
  bool (*retro_unserialize)(const void*, size_t);
  bool (*retro_load_game)(const retro_game_info*);
  void (*retro_unload_game)();
  void* (*retro_get_memory_data)(unsigned);
  size_t (*retro_get_memory_size)(unsigned);

  // The state as retro_serialize writes it into retro_serialize_size bytes (empty when
  // it fails).
  std::vector<uint8_t> Serialize();
  bool Unserialize(const std::vector<uint8_t>& bytes) { return retro_unserialize(bytes.data(), bytes.size()); }

 private:
  TestFrontend() = default;
  static bool Environment(unsigned command, void* data);
  static void Video(const void* data, unsigned width, unsigned height, size_t pitch);
  static size_t AudioBatch(const int16_t* data, size_t frames);
  static void AudioSample(int16_t left, int16_t right);
  static void InputPoll();
  static int16_t InputState(unsigned port, unsigned device, unsigned index, unsigned id);
  static bool SetRumbleState(unsigned port, retro_rumble_effect effect, uint16_t strength);
  static void LogPrintf(retro_log_level level, const char* format, ...);

  void* library_ = nullptr;
  std::vector<uint8_t> content_;
  std::vector<uint32_t> picture_;
  unsigned pictureWidth_ = 0, pictureHeight_ = 0;
  const void* pictureData_ = nullptr;
  std::size_t picturePitch_ = 0;
  int videoCalls_ = 0;
  std::vector<std::size_t> soundPerRun_;
  std::vector<int16_t> sound_;
  std::size_t soundThisRun_ = 0;
  std::map<std::string, std::string> options_;
  bool optionsChanged_ = false;
  std::set<unsigned> held_;
  int16_t stickX_ = 0, stickY_ = 0;
  bool polled_ = false;
};
