// SPDX-License-Identifier: MIT
// The tests' libretro front end (see test_frontend.h).
#include "test_frontend.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>

namespace {
// Plays the front end to a libretro core loaded as a shared library: it looks up the core's
// functions, hands it callbacks and records what they receive for the tests to read. libretro
// callbacks carry no context argument, so the static ones find the object through this pointer.
// Open comes first, then Init, a load and any number of runs; within retro_run the core calls back
// for input, picture and sound. Records pile up across loads until Deinit clears them.
TestFrontend* Instance = nullptr;

// F is taken from the member's declared type, so the symbol is cast to just the signature that
// member has. A missing function aborts, as no test could run without it.
template <class F>
void Resolve(void* library, F& function, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "the core has no %s\n", name);
    std::abort();
  }
  function = reinterpret_cast<F>(symbol);
}
}  // namespace

TestFrontend& TestFrontend::Open(const std::string& path) {
  // Static, so the object outlives Open and Instance stays valid until the program ends.
  static TestFrontend frontend;
  // RTLD_NOW makes a core with unresolved functions fail here and not in the middle of a test.
  frontend.library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (frontend.library_ == nullptr) {
    std::fprintf(stderr, "dlopen %s: %s\n", path.c_str(), dlerror());
    std::abort();
  }
  void* l = frontend.library_;
  TestFrontend& f = frontend;
// One word gives both the member and the symbol's name: retro_run becomes Resolve(l, f.retro_run,
// "retro_run").
#define ZANTIVAR_RESOLVE(name) Resolve(l, f.name, #name)
  ZANTIVAR_RESOLVE(retro_init);
  ZANTIVAR_RESOLVE(retro_deinit);
  ZANTIVAR_RESOLVE(retro_api_version);
  ZANTIVAR_RESOLVE(retro_get_system_info);
  ZANTIVAR_RESOLVE(retro_get_system_av_info);
  ZANTIVAR_RESOLVE(retro_set_environment);
  ZANTIVAR_RESOLVE(retro_set_video_refresh);
  ZANTIVAR_RESOLVE(retro_set_audio_sample);
  ZANTIVAR_RESOLVE(retro_set_audio_sample_batch);
  ZANTIVAR_RESOLVE(retro_set_input_poll);
  ZANTIVAR_RESOLVE(retro_set_input_state);
  ZANTIVAR_RESOLVE(retro_reset);
  ZANTIVAR_RESOLVE(retro_run);
  ZANTIVAR_RESOLVE(retro_serialize_size);
  ZANTIVAR_RESOLVE(retro_serialize);
  ZANTIVAR_RESOLVE(retro_unserialize);
  ZANTIVAR_RESOLVE(retro_load_game);
  ZANTIVAR_RESOLVE(retro_unload_game);
  ZANTIVAR_RESOLVE(retro_get_memory_data);
  ZANTIVAR_RESOLVE(retro_get_memory_size);
#undef ZANTIVAR_RESOLVE
  Instance = &frontend;
  return frontend;
}

// Must not be called before Open has returned, as Instance is null until then.
TestFrontend& TestFrontend::Get() { return *Instance; }

// The core may call Environment as soon as it is set, so optionsVersion must have its value before
// this call.
void TestFrontend::Init() {
  // As RetroArch does: the environment first, then the other callbacks and the init.
  retro_set_environment(Environment);
  retro_set_video_refresh(Video);
  retro_set_audio_sample(AudioSample);
  retro_set_audio_sample_batch(AudioBatch);
  retro_set_input_poll(InputPoll);
  retro_set_input_state(InputState);
  retro_init();
}

void TestFrontend::Deinit() {
  // Goes first, so that whatever the core reports while shutting down is cleared as well.
  retro_deinit();
  declaredOptions.clear();
  optionLabels.clear();
  options_.clear();
  optionsChanged_ = false;
  pixelFormatSet = false;
  descriptors.clear();
  descriptorNames.clear();
  memoryMap.clear();
  geometries.clear();
  rumbleCalls.clear();
  // The switches a test may have changed return to their defaults, so no test has to undo them.
  offerRumble = true;
  optionsVersion = 2;
  logLines.clear();
  picture_.clear();
  pictureWidth_ = pictureHeight_ = 0;
  pictureData_ = nullptr;
  videoCalls_ = 0;
  soundPerRun_.clear();
  sound_.clear();
}

bool TestFrontend::LoadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Kept in a member so the bytes stay valid after the call, until the next LoadBytes.
  content_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  retro_game_info game{path.c_str(), content_.data(), content_.size(), nullptr};
  return retro_load_game(&game);
}

bool TestFrontend::LoadPath(const std::string& path) {
  retro_game_info game{path.c_str(), nullptr, 0, nullptr};
  return retro_load_game(&game);
}

void TestFrontend::Unload() { retro_unload_game(); }

void TestFrontend::Run(const std::set<unsigned>& held, int16_t stickX, int16_t stickY) {
  // The input is set before retro_run, because the core fetches it from inside that call.
  held_ = held;
  stickX_ = stickX;
  stickY_ = stickY;
  soundThisRun_ = 0;
  polled_ = false;
  retro_run();
  // Adds an entry even for a silent run, so index n is always the nth run since Deinit.
  soundPerRun_.push_back(soundThisRun_);
}

void TestFrontend::SetOption(const std::string& key, const std::string& value) {
  options_[key] = value;
  optionsChanged_ = true;
}

std::vector<uint8_t> TestFrontend::Serialize() {
  // A size of 0, like a refused serialize, ends in an empty vector.
  std::vector<uint8_t> bytes(retro_serialize_size());
  if (bytes.empty() || !retro_serialize(bytes.data(), bytes.size())) return {};
  return bytes;
}

bool TestFrontend::Environment(unsigned command, void* data) {
  TestFrontend& f = *Instance;
  switch (command) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
      static_cast<retro_log_callback*>(data)->log = LogPrintf;
      return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
      f.pixelFormat = *static_cast<const retro_pixel_format*>(data);
      f.pixelFormatSet = true;
      // Other formats are refused, since pictures are read as 32-bit pixels.
      return f.pixelFormat == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
      *static_cast<unsigned*>(data) = f.optionsVersion;
      return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
      // "Caption; first|second|...", the first value the default.
      for (const auto* v = static_cast<const retro_variable*>(data); v->key != nullptr; ++v) {
        const std::string text = v->value;
        const std::size_t semicolon = text.find("; ");
        if (semicolon == std::string::npos) return false;
        std::vector<std::string> values;
        // For "Picture; LCD|Handheld" at starts at 9, the bar is at 12, then at is 13 and the end
        // of the text, 21, serves as the bar; 22 ends the loop. Because of the <=, at least one
        // value is always pushed, so front() is valid.
        for (std::size_t at = semicolon + 2; at <= text.size();) {
          const std::size_t bar = std::min(text.find('|', at), text.size());
          values.push_back(text.substr(at, bar - at));
          at = bar + 1;
        }
        f.declaredOptions[v->key] = {values, values.front()};
        f.optionLabels[v->key] = text.substr(0, semicolon);
      }
      return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
      const auto* options = static_cast<const retro_core_options_v2*>(data);
      // Neither list has a count: a null key ends the options, a null value the choices.
      for (const retro_core_option_v2_definition* d = options->definitions; d->key != nullptr; ++d) {
        std::vector<std::string> values;
        for (const retro_core_option_value* v = d->values; v->value != nullptr; ++v) values.push_back(v->value);
        f.declaredOptions[d->key] = {values, d->default_value ? d->default_value : ""};
        f.optionLabels[d->key] = d->desc ? d->desc : "";
      }
      return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
      auto* variable = static_cast<retro_variable*>(data);
      // A value set by the test wins over the declared default; an unknown key is refused.
      auto set = f.options_.find(variable->key);
      if (set != f.options_.end()) {
        // Points into the stored string, so it holds only until the key is set again or Deinit
        // runs.
        variable->value = set->second.c_str();
        return true;
      }
      auto declared = f.declaredOptions.find(variable->key);
      if (declared == f.declaredOptions.end()) return false;
      variable->value = declared->second.second.c_str();
      return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
      *static_cast<bool*>(data) = f.optionsChanged_;
      // Cleared once read, so each change is reported a single time.
      f.optionsChanged_ = false;
      return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
      for (const auto* d = static_cast<const retro_input_descriptor*>(data); d->description != nullptr; ++d) {
        f.descriptors.push_back(*d);
        // The names are copied, at the same index as their descriptors, since the text belongs to
        // the core.
        f.descriptorNames.push_back(d->description);
      }
      return true;
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
      const auto* map = static_cast<const retro_memory_map*>(data);
      f.memoryMap.assign(map->descriptors, map->descriptors + map->num_descriptors);
      return true;
    }
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
      f.geometries.push_back(*static_cast<const retro_game_geometry*>(data));
      return true;
    case RETRO_ENVIRONMENT_GET_RUMBLE_INTERFACE:
      if (!f.offerRumble) return false;
      static_cast<retro_rumble_interface*>(data)->set_rumble_state = SetRumbleState;
      return true;
    default:
      return false;
  }
}

void TestFrontend::Video(const void* data, unsigned width, unsigned height, size_t pitch) {
  TestFrontend& f = *Instance;
  // Counted before the null check, so repeated frames count too.
  ++f.videoCalls_;
  if (data == nullptr) return;  // a duplicate of the last frame
  f.pictureWidth_ = width;
  f.pictureHeight_ = height;
  f.pictureData_ = data;
  f.picturePitch_ = pitch;
  // Copied at once, as the core may reuse its buffer; the pointer is kept to look at that buffer
  // later.
  f.picture_ = f.PictureAtItsPointer();
}

std::vector<uint32_t> TestFrontend::PictureAtItsPointer() const {
  std::vector<uint32_t> picture(static_cast<std::size_t>(pictureWidth_) * pictureHeight_);
  for (unsigned y = 0; y < pictureHeight_; ++y) {
    // The pitch is in bytes and may exceed width times 4: with 512, row 2 starts at byte 1,024.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pictureData_) + y * picturePitch_);
    // Drops the unused top byte, so pixels compare equal to those read from a PNG.
    for (unsigned x = 0; x < pictureWidth_; ++x) picture[y * pictureWidth_ + x] = row[x] & 0xFFFFFF;
  }
  return picture;
}

size_t TestFrontend::AudioBatch(const int16_t* data, size_t frames) {
  TestFrontend& f = *Instance;
  f.soundThisRun_ += frames;
  // A frame is a left and right pair, so 1,092 frames are 2,184 values.
  f.sound_.insert(f.sound_.end(), data, data + 2 * frames);
  return frames;
}

void TestFrontend::AudioSample(int16_t left, int16_t right) {
  TestFrontend& f = *Instance;
  ++f.soundThisRun_;
  f.sound_.push_back(left);
  f.sound_.push_back(right);
}

void TestFrontend::InputPoll() { Instance->polled_ = true; }

int16_t TestFrontend::InputState(unsigned port, unsigned device, unsigned index, unsigned id) {
  TestFrontend& f = *Instance;
  // Until the core has polled in this run, everything reads as released, so a core that skips the
  // poll gets no input.
  if (port != 0 || !f.polled_) return 0;
  if (device == RETRO_DEVICE_JOYPAD) return f.held_.count(id) ? 1 : 0;
  if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT) {
    if (id == RETRO_DEVICE_ID_ANALOG_X) return f.stickX_;
    if (id == RETRO_DEVICE_ID_ANALOG_Y) return f.stickY_;
  }
  return 0;
}

bool TestFrontend::SetRumbleState(unsigned port, retro_rumble_effect effect, uint16_t strength) {
  Instance->rumbleCalls.push_back({port, effect, strength});
  return true;
}

void TestFrontend::LogPrintf(retro_log_level, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // Cuts a message to 1,023 characters and always ends it with a null.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Instance->logLines.push_back(line);
}
