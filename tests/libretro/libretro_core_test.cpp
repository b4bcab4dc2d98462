// SPDX-License-Identifier: MIT
// The built libretro core, loaded by the tests' own front end, against zantivar-headless:
// the pictures, the holds, the states, the RAM and the sound of the three bundled
// cartridges.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "machine/state.h"
#include "test_frontend.h"

// Compares the libretro core with the zantivar-headless program: where a test needs a reference,
// both run the same cartridge for the same number of frames, and their pictures or RAM must be
// equal. The runner leaves PNG, JSON and state files in a temporary folder, and the helpers turn
// them into the same vectors the front end returns. The fixture starts the one shared front end
// before each test, and afterwards unloads the cartridge and shuts the core down, which also
// resets options and records. main has to open the core before the tests run, because the fixture
// fetches that front end as it is built.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const Cartridges[] = {"demo", "keys", "timers"};

std::string CartridgePath(const std::string& name) { return std::string(ZANTIVAR_CARTRIDGES) + "/" + name + ".min"; }

// A folder of the test's own, removed at its end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zantivar-libretro-XXXXXX").string();
    // mkdtemp writes the final name over the six X's in place, so the pattern must be a writable
    // string; path_ then keeps the finished name.
    path_ = mkdtemp(pattern.data());
  }
  // Deletes the files inside as well, so tests leave their output lying. A copied TempDir would
  // delete the folder under the original, so helpers take it by reference.
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// zantivar-headless with the arguments; its exit status.
int Headless(const std::vector<std::string>& args) {
  // By custom the first argument is the program itself, so the runner's real arguments start at
  // index 1.
  std::vector<std::string> all = {ZANTIVAR_HEADLESS};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, so all must be complete before this loop: a later
  // insertion could move the strings and leave argv dangling.
  for (std::string& a : all) argv.push_back(a.data());
  // The argument list has no count; the null pointer is what ends it.
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn does not search PATH, so argv[0] must be a path that leads to the program. It
  // returns an error number, with 0 for success.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A runner killed by a signal has no exit status and gives -1, so callers that expect 0 fail on
  // a crash too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture that could not be read stays at size 0 with no pixels, so it is unequal to a real
// frame.
struct Png {
  unsigned width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
};

Png ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Png png;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  // Setting the format between begin and finish makes libpng convert whatever the file holds to
  // three 8-bit channels. PNG_IMAGE_SIZE is worked out from this format, so the buffer must be
  // sized after it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // The stride of 0 means tightly packed rows, which the loop below relies on when it steps
  // through the whole buffer by threes.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return png;
  png.width = image.width;
  png.height = image.height;
  // Three bytes become one number: 0x12, 0x34, 0x56 give 0x123456, the form the front end keeps
  // after masking off the unused top byte.
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    png.pixels.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
  return png;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first bytes of the state dump's "ram" (which runs on through the I/O block).
std::vector<uint8_t> DumpRam(const std::string& jsonPath, std::size_t count) {
  std::ifstream file(jsonPath);
  const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The key takes in the opening quote of the value, so the first hex digit stands at +
  // key.size().
  const std::string key = "\"ram\":\"";
  const std::size_t at = json.find(key);
  std::vector<uint8_t> bytes;
  if (at == std::string::npos) return bytes;
  // Two hex digits make a byte: with a key of 7 characters, byte 3 is read from at + 13, and "7f"
  // becomes 127. A missing key has already returned an empty vector, which then fails the caller's
  // comparison.
  for (std::size_t i = 0; i < count; ++i)
    bytes.push_back(static_cast<uint8_t>(std::stoi(json.substr(at + key.size() + 2 * i, 2), nullptr, 16)));
  return bytes;
}

// The headless runner's LCD (or, with screenshot, its whole picture) after frames frames.
Png HeadlessPicture(const TempDir& dir, const std::string& cartridge, int frames,
                    std::vector<std::string> more = {}, bool screenshot = false) {
  // The name is the same on each call, so a later picture overwrites an earlier one; callers keep
  // the returned pixels, not the file.
  const std::string out = dir.File("headless.png");
  std::vector<std::string> args = {CartridgePath(cartridge), "--frames", std::to_string(frames),
                                   screenshot ? "--screenshot" : "--lcd", out};
  args.insert(args.end(), more.begin(), more.end());
  // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so only
  // compile in functions returning void.
  EXPECT_EQ(Headless(args), 0);
  return ReadPng(out);
}

// The state's own bytes: what SaveState wrote before its padding (its header names them).
std::vector<uint8_t> StateFileOf(const std::vector<uint8_t>& serialized) {
  // The payload length stands at bytes 16 to 19, lowest byte first: 0x34, 0x12, 0, 0 is 0x1234, or
  // 4,660 bytes. The file is the header plus that many bytes, and the rest is padding. The input
  // must be a whole serialized state, since neither the four bytes nor the length is checked here.
  const uint32_t stored = uint32_t(serialized[16]) | uint32_t(serialized[17]) << 8 |
                          uint32_t(serialized[18]) << 16 | uint32_t(serialized[19]) << 24;
  return std::vector<uint8_t>(serialized.begin(), serialized.begin() + StateHeaderBytes + stored);
}

uint32_t FileCrc(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  // The inner call with Z_NULL returns zlib's starting value, and the outer one runs the file's
  // bytes through it.
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// GoogleTest builds a new fixture for each test, so dir is fresh every time, while core refers to
// the same front end throughout the program.
class LibretroCore : public ::testing::Test {
 protected:
  void SetUp() override { core.Init(); }
  void TearDown() override {
    // The cartridge goes out before the core is shut down. Deinit then also drops the recorded
    // calls, so nothing a test collected reaches the next one.
    core.Unload();
    core.Deinit();
  }
  // A failed ASSERT in here returns from Load only; the test is marked as failed but goes on
  // running.
  void Load(const std::string& cartridge) { ASSERT_TRUE(core.LoadBytes(CartridgePath(cartridge))) << cartridge; }
  // Returns a copy, so the result can be compared with the RAM after further frames have changed
  // the core's own memory.
  std::vector<uint8_t> Ram() const {
    const auto* ram = static_cast<const uint8_t*>(core.retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
    return std::vector<uint8_t>(ram, ram + core.retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM));
  }

  // Fetched while the fixture is built, before SetUp, so TestFrontend::Open must have run by then.
  TestFrontend& core = TestFrontend::Get();
  TempDir dir;
};

// The options and input names are checked before Load, so the core has to declare them during
// Init; the pixel format is looked at only once a cartridge is in.
TEST_F(LibretroCore, DescribesItselfAndTheMachinesTiming) {
  EXPECT_EQ(core.retro_api_version(), RETRO_API_VERSION);
  retro_system_info info{};
  core.retro_get_system_info(&info);
  EXPECT_STREQ(info.library_name, "Zantivar");
  EXPECT_STREQ(info.library_version, ZANTIVAR_VERSION);
  EXPECT_STREQ(info.valid_extensions, "min");
  EXPECT_FALSE(info.need_fullpath);

  // The options, with the desktop's captions and defaults.
  ASSERT_EQ(core.declaredOptions.size(), 2u);
  EXPECT_EQ(core.optionLabels["zantivar_picture"], "Picture");
  EXPECT_EQ(core.declaredOptions["zantivar_picture"].first, (std::vector<std::string>{"LCD", "Handheld"}));
  EXPECT_EQ(core.declaredOptions["zantivar_picture"].second, "LCD");
  EXPECT_EQ(core.optionLabels["zantivar_grey_emulation"], "Grey Emulation");
  EXPECT_EQ(core.declaredOptions["zantivar_grey_emulation"].second, "enabled");

  // The RetroPad in the desktop's pad layout, each input named.
  const std::vector<std::pair<unsigned, std::string>> named = {
      {RETRO_DEVICE_ID_JOYPAD_LEFT, "Left"}, {RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right"},
      {RETRO_DEVICE_ID_JOYPAD_UP, "Up"},     {RETRO_DEVICE_ID_JOYPAD_DOWN, "Down"},
      {RETRO_DEVICE_ID_JOYPAD_B, "A"},       {RETRO_DEVICE_ID_JOYPAD_A, "B"},
      {RETRO_DEVICE_ID_JOYPAD_Y, "C"},       {RETRO_DEVICE_ID_JOYPAD_X, "C"},
      {RETRO_DEVICE_ID_JOYPAD_START, "Power"}, {RETRO_DEVICE_ID_JOYPAD_SELECT, "Shake"},
  };
  for (const auto& [id, name] : named) {
    bool found = false;
    for (std::size_t i = 0; i < core.descriptors.size(); ++i) {
      const retro_input_descriptor& d = core.descriptors[i];
      // Without a break the last descriptor for an id decides, should the core describe it twice.
      // The names are those of the machine's buttons, so RetroPad B is expected as "A".
      if (d.port == 0 && d.device == RETRO_DEVICE_JOYPAD && d.id == id) found = core.descriptorNames[i] == name;
    }
    EXPECT_TRUE(found) << "RetroPad id " << id << " is not described as " << name;
  }

  Load("demo");
  EXPECT_TRUE(core.pixelFormatSet);
  EXPECT_EQ(core.pixelFormat, RETRO_PIXEL_FORMAT_XRGB8888);
  retro_system_av_info av{};
  core.retro_get_system_av_info(&av);
  EXPECT_EQ(av.timing.fps, 60.0);
  EXPECT_EQ(av.timing.sample_rate, 65536.0);
  EXPECT_EQ(av.geometry.base_width, 96u);
  EXPECT_EQ(av.geometry.base_height, 64u);
  // The maximum has to hold the larger of the two pictures, the 250 by 300 Handheld one, even
  // while the 96 by 64 LCD is shown.
  EXPECT_EQ(av.geometry.max_width, 250u);
  EXPECT_EQ(av.geometry.max_height, 300u);
  EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 1.5f);
}

// A front end without option definitions gets the same options as variables.
TEST_F(LibretroCore, OptionsAsVariablesForOlderFrontEnds) {
  // SetUp has already run Init with version 2, so the core is taken down first. Deinit puts
  // optionsVersion back to 2, so the 0 must be set after it and before the next Init, when the
  // core declares its options.
  core.Deinit();
  core.optionsVersion = 0;
  core.Init();
  ASSERT_EQ(core.declaredOptions.size(), 2u);
  EXPECT_EQ(core.optionLabels["zantivar_picture"], "Picture");
  EXPECT_EQ(core.declaredOptions["zantivar_picture"].first, (std::vector<std::string>{"LCD", "Handheld"}));
  EXPECT_EQ(core.optionLabels["zantivar_grey_emulation"], "Grey Emulation");
  EXPECT_EQ(core.declaredOptions["zantivar_grey_emulation"].first,
            (std::vector<std::string>{"enabled", "disabled"}));
  // Shows that an option declared as a variable also takes effect and is not merely listed.
  core.SetOption("zantivar_picture", "Handheld");
  Load("timers");
  core.RunFrames(3);
  EXPECT_EQ(core.PictureWidth(), 250u);
  EXPECT_EQ(core.Picture(), HeadlessPicture(dir, "timers", 3, {}, true).pixels);
}

// Each frame's LCD, in the colours of zantivar-headless --lcd after as many frames.
TEST_F(LibretroCore, EveryFrameIsTheHeadlessRunnersLcd) {
  std::vector<int> checked;
  for (int f = 1; f <= 40; ++f) checked.push_back(f);
  for (int f : {61, 120, 300, 600}) checked.push_back(f);
  for (const char* cartridge : Cartridges) {
    SCOPED_TRACE(cartridge);
    // On the first pass nothing is loaded yet, so the core must also put up with an unload without
    // a cartridge.
    core.Unload();
    Load(cartridge);
    // The count goes on across cartridges, as only Deinit clears it, so each pass measures from
    // its own start.
    const int calls = core.VideoCalls();
    int run = 0;
    for (int frames : checked) {
      // checked holds totals, and the core runs only the difference: from 40 to 61 it runs 21
      // frames. The runner starts afresh each time and runs all 61.
      core.RunFrames(frames - run);
      run = frames;
      ASSERT_EQ(core.PictureWidth(), 96u);
      ASSERT_EQ(core.PictureHeight(), 64u);
      const Png expected = HeadlessPicture(dir, cartridge, frames);
      ASSERT_EQ(core.Picture(), expected.pixels) << "after " << frames << " frames";
    }
    // The front end also counts a call that merely repeats the last frame, so after 600 frames the
    // difference must be exactly 600.
    EXPECT_EQ(core.VideoCalls() - calls, run) << "one picture a frame";
  }
}

TEST_F(LibretroCore, GreyEmulationOffIsTheHeadlessRunnersGreyOff) {
  core.SetOption("zantivar_grey_emulation", "disabled");
  Load("demo");
  core.RunFrames(90);
  EXPECT_EQ(core.Picture(), HeadlessPicture(dir, "demo", 90, {"--grey", "off"}).pixels);
  // Switched on again while running: the next frames are the runner's with grey on.
  core.SetOption("zantivar_grey_emulation", "enabled");
  // This is frame 91, compared with a runner that had grey on from the start. The 90 frames with
  // it off must therefore leave no trace in what is shown next.
  core.RunFrames(1);
  const Png on = HeadlessPicture(dir, "demo", 91);
  EXPECT_EQ(core.Picture(), on.pixels);
  // If both settings gave the same picture here, the comparisons above would pass even with the
  // option ignored.
  EXPECT_NE(on.pixels, HeadlessPicture(dir, "demo", 91, {"--grey", "off"}).pixels)
      << "the demo shows grey dots at frame 91, or this test shows nothing";
}

TEST_F(LibretroCore, HandheldPictureIsTheHeadlessRunnersScreenshot) {
  core.SetOption("zantivar_picture", "Handheld");
  Load("demo");
  retro_system_av_info av{};
  core.retro_get_system_av_info(&av);
  EXPECT_EQ(av.geometry.base_width, 250u);
  EXPECT_EQ(av.geometry.base_height, 300u);
  core.RunFrames(45);
  ASSERT_EQ(core.PictureWidth(), 250u);
  ASSERT_EQ(core.PictureHeight(), 300u);
  EXPECT_EQ(core.Picture(), HeadlessPicture(dir, "demo", 45, {}, true).pixels);

  // Back to the LCD while running: the front end is told the new size first.
  core.SetOption("zantivar_picture", "LCD");
  core.RunFrames(1);
  // Exactly one report: the size at loading is given by retro_get_system_av_info, and only the
  // switch while running announces a new geometry.
  ASSERT_EQ(core.geometries.size(), 1u);
  EXPECT_EQ(core.geometries[0].base_width, 96u);
  EXPECT_EQ(core.geometries[0].base_height, 64u);
  EXPECT_EQ(core.Picture(), HeadlessPicture(dir, "demo", 46).pixels);
}

// Each RetroPad input held through frames 10-40 is the runner's --hold of its button.
TEST_F(LibretroCore, RetroPadHoldsAreTheHeadlessRunnersHolds) {
  // One input to try: the held RetroPad ids plus the left stick, where positive x is right and
  // positive y is down.
  struct Case {
    const char* what;
    std::set<unsigned> held;
    int16_t x, y;
    const char* button;  // the hold it equals; nullptr for none
  };
  // The two stick cases near the middle pin the threshold: 16384, half of the range, counts as
  // pressed, while 16383 in either direction does not.
  const Case cases[] = {
      {"B (south)", {RETRO_DEVICE_ID_JOYPAD_B}, 0, 0, "A"},
      {"A (east)", {RETRO_DEVICE_ID_JOYPAD_A}, 0, 0, "B"},
      {"Y (west)", {RETRO_DEVICE_ID_JOYPAD_Y}, 0, 0, "C"},
      {"X (north)", {RETRO_DEVICE_ID_JOYPAD_X}, 0, 0, "C"},
      {"Start", {RETRO_DEVICE_ID_JOYPAD_START}, 0, 0, "Power"},
      {"Select", {RETRO_DEVICE_ID_JOYPAD_SELECT}, 0, 0, "Shake"},
      {"d-pad left", {RETRO_DEVICE_ID_JOYPAD_LEFT}, 0, 0, "Left"},
      {"d-pad right", {RETRO_DEVICE_ID_JOYPAD_RIGHT}, 0, 0, "Right"},
      {"d-pad up", {RETRO_DEVICE_ID_JOYPAD_UP}, 0, 0, "Up"},
      {"d-pad down", {RETRO_DEVICE_ID_JOYPAD_DOWN}, 0, 0, "Down"},
      {"stick left", {}, -32768, 0, "Left"},
      {"stick right", {}, 32767, 0, "Right"},
      {"stick up", {}, 0, -32768, "Up"},
      {"stick down", {}, 0, 32767, "Down"},
      {"stick at the press point", {}, 16384, 0, "Right"},
      {"stick inside the dead zone", {}, 16383, -16383, nullptr},
      {"shoulders and L2/R2: nothing",
       {RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R, RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_R2},
       0, 0, nullptr},
  };
  // The untouched cartridge after 30 frames, against which a held button must show a difference.
  const Png released = HeadlessPicture(dir, "keys", 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core.Unload();
    Load("keys");
    for (int frame = 0; frame < 60; ++frame) {
      // Both ends count, so the input is held for 31 frames, numbered from 0 like the runner's
      // 10-40.
      const bool holding = frame >= 10 && frame <= 40;
      core.Run(holding ? c.held : std::set<unsigned>{}, holding ? c.x : 0, holding ? c.y : 0);
      // Frame 29 is the 30th one run, so it matches --frames 30, well inside the hold.
      if (frame == 29) {
        std::vector<std::string> hold;
        if (c.button) hold = {"--hold", std::string(c.button) + ":10-40"};
        const Png expected = HeadlessPicture(dir, "keys", 30, hold);
        EXPECT_EQ(core.Picture(), expected.pixels) << "while held";
        // Every button but Shake has a cell of its own on the keys cartridge.
        if (c.button && std::string(c.button) != "Shake") {
          // Equal pictures would prove nothing if the button left no mark on the screen.
          EXPECT_NE(expected.pixels, released.pixels);
        }
      }
    }
    // One run of the runner writes both the state dump and the picture, so the two checks below
    // look at the same moment, 20 frames or so after the release.
    std::vector<std::string> args = {CartridgePath("keys"), "--frames", "60", "--state", dir.File("state.json"),
                                     "--lcd", dir.File("lcd.png")};
    if (c.button) args.insert(args.end(), {"--hold", std::string(c.button) + ":10-40"});
    ASSERT_EQ(Headless(args), 0);
    EXPECT_EQ(core.Picture(), ReadPng(dir.File("lcd.png")).pixels) << "after the hold";
    // The dump goes on past the RAM, so only its first 4,096 bytes are compared.
    EXPECT_EQ(Ram(), DumpRam(dir.File("state.json"), 4096));
  }
}

TEST_F(LibretroCore, RamIsTheStateDumpsRamWithItsMemoryMap) {
  for (const char* cartridge : Cartridges) {
    SCOPED_TRACE(cartridge);
    core.Unload();
    // Emptied so that the check below proves that this load sent a map, not an earlier one.
    core.memoryMap.clear();
    Load(cartridge);
    ASSERT_EQ(core.retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 4096u);
    // With no save RAM, the front end has nothing to store between sessions.
    EXPECT_EQ(core.retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 0u);
    ASSERT_EQ(core.memoryMap.size(), 1u);
    const retro_memory_descriptor& ram = core.memoryMap[0];
    // The map must point at the very memory the core hands out, not at a copy. Start and length of
    // 0x1000 place it at 0x1000 to 0x1FFF for the machine.
    EXPECT_EQ(ram.ptr, core.retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
    EXPECT_EQ(ram.start, 0x1000u);
    EXPECT_EQ(ram.len, 0x1000u);
    EXPECT_EQ(ram.offset, 0u);
    EXPECT_TRUE(ram.flags & RETRO_MEMDESC_SYSTEM_RAM);
    int run = 0;
    for (int frames : {1, 60, 300}) {
      core.RunFrames(frames - run);
      run = frames;
      ASSERT_EQ(Headless({CartridgePath(cartridge), "--frames", std::to_string(frames), "--state",
                          dir.File("state.json")}),
                0);
      EXPECT_EQ(Ram(), DumpRam(dir.File("state.json"), 4096)) << "after " << frames << " frames";
    }
  }
}

// Serialize, run on, unserialize, run again: the same frames and RAM. The size is fixed.
TEST_F(LibretroCore, SerializeThenRunIsRun) {
  for (const char* cartridge : Cartridges) {
    SCOPED_TRACE(cartridge);
    core.Unload();
    EXPECT_EQ(core.retro_serialize_size(), 0u) << "no state without a cartridge";
    Load(cartridge);
    const std::size_t size = core.retro_serialize_size();
    ASSERT_GT(size, StateHeaderBytes);
    core.RunFrames(100);
    // Asked before the first frame, after 100 and after 50 more with a button held, the size must
    // not move: a front end may allocate its buffer once.
    EXPECT_EQ(core.retro_serialize_size(), size);
    const std::vector<uint8_t> state = core.Serialize();
    ASSERT_EQ(state.size(), size);
    std::vector<std::vector<uint32_t>> pictures;
    for (int i = 0; i < 50; ++i) {
      // A held button makes the frames depend on input as well; the replays below must hold the
      // same one for their pictures to match.
      core.Run({RETRO_DEVICE_ID_JOYPAD_B});
      pictures.push_back(core.Picture());
    }
    const std::vector<uint8_t> ram = Ram();
    EXPECT_EQ(core.Serialize().size(), size);

    // Back in the same run, and after the cartridge went in again from its start.
    for (bool reload : {false, true}) {
      SCOPED_TRACE(reload ? "after a reload" : "in the same run");
      if (reload) {
        core.Unload();
        Load(cartridge);
        // Seven frames leave the reloaded machine somewhere other than its start or the saved
        // moment, so the state has to replace everything that matters.
        core.RunFrames(7);
      }
      ASSERT_TRUE(core.Unserialize(state));
      EXPECT_EQ(core.Serialize(), state) << "a state taken at once is the state loaded";
      for (int i = 0; i < 50; ++i) {
        core.Run({RETRO_DEVICE_ID_JOYPAD_B});
        // ASSERT stops at the first frame that differs; those after it would most likely differ
        // too.
        ASSERT_EQ(core.Picture(), pictures[i]) << "frame " << i << " after the state";
      }
      EXPECT_EQ(Ram(), ram);
    }
  }
}

// Run-ahead puts a state back after every frame it shows; the front end may show that
// frame again from its pointer (paused, in its menu, in a screenshot) until the next one.
TEST_F(LibretroCore, PuttingAStateBackLeavesTheShownPictureAlone) {
  for (const char* picture : {"LCD", "Handheld"}) {
    SCOPED_TRACE(picture);
    core.Unload();
    core.SetOption("zantivar_picture", picture);
    Load("demo");
    core.RunFrames(100);
    const std::vector<uint8_t> state = core.Serialize();
    // Runs past the saved moment, so the picture on show is from frame 120 while the state is from
    // frame 100.
    core.RunFrames(20);
    const std::vector<uint32_t> shown = core.Picture();
    ASSERT_TRUE(core.Unserialize(state));
    // Reads the core's own buffer again. The copy taken when the frame arrived could not reveal
    // that the core had drawn over it since.
    EXPECT_EQ(core.PictureAtItsPointer(), shown);
    core.retro_reset();
    EXPECT_EQ(core.PictureAtItsPointer(), shown);
  }
}

// The serialized bytes are the desktop's state file (with zero padding): the headless
// runner loads them, and the core loads the runner's state file as it is.
TEST_F(LibretroCore, StatesAreTheDesktopsStateFiles) {
  Load("demo");
  core.RunFrames(80);
  const std::vector<uint8_t> state = core.Serialize();
  ASSERT_FALSE(state.empty());
  const std::vector<uint8_t> file = StateFileOf(state);
  for (std::size_t i = file.size(); i < state.size(); ++i) ASSERT_EQ(state[i], 0) << "padding at " << i;
  WriteBytes(dir.File("core.ss1"), file);
  core.RunFrames(40);
  // --frames counts from the loaded state: the core ran 80 and then 40 frames, the runner picks up
  // at 80 and runs 40, so both stand at 120.
  EXPECT_EQ(core.Picture(), HeadlessPicture(dir, "demo", 40, {"--load-state", dir.File("core.ss1")}).pixels);

  ASSERT_EQ(Headless({CartridgePath("demo"), "--frames", "150", "--save-state", dir.File("headless.ss1")}), 0);
  ASSERT_TRUE(core.Unserialize(ReadBytes(dir.File("headless.ss1"))));
  core.RunFrames(25);
  // The other direction: 150 frames in the runner and 25 in the core equal 175 in the runner
  // alone.
  EXPECT_EQ(core.Picture(), HeadlessPicture(dir, "demo", 175).pixels);
}

// Every state the desktop refuses is refused, and the machine stays as it was.
TEST_F(LibretroCore, DamagedStatesAreRefusedAndChangeNothing) {
  // A state of another cartridge.
  Load("keys");
  core.RunFrames(20);
  const std::vector<uint8_t> keysState = core.Serialize();
  core.Unload();

  Load("demo");
  core.RunFrames(60);
  const std::vector<uint8_t> good = core.Serialize();
  const std::size_t length = StateFileOf(good).size();
  // The machine moves on 30 frames past the good state, so a damaged copy of it that was applied
  // after all would show up as a difference from before.
  core.RunFrames(30);
  const std::vector<uint8_t> before = core.Serialize();
  const std::vector<uint8_t> ramBefore = Ram();

  // Each call starts from an untouched copy of the good state and turns over a single bit, so one
  // fault is tried at a time.
  auto flipped = [&](std::size_t at) {
    std::vector<uint8_t> s = good;
    s[at] ^= 0x40;
    return s;
  };
  auto cut = [&](std::size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
  std::vector<uint8_t> otherVersion = good;
  otherVersion[8] = 2;  // the header's CRC no longer holds either: refused before it is read
  // length is where the payload ends, so length - 1 is its last byte and length the first byte of
  // padding. Cutting at length - 10 takes the padding away too.
  const std::pair<const char*, std::vector<uint8_t>> damaged[] = {
      {"empty", {}},
      {"not a state", std::vector<uint8_t>(good.size(), 0x55)},
      {"the header cut", cut(20)},
      {"the payload cut", cut(length - 10)},
      {"the magic", flipped(2)},
      {"the header's lengths", flipped(16)},
      {"the header's CRC", flipped(29)},
      {"the payload", flipped(StateHeaderBytes + 40)},
      {"the payload's last byte", flipped(length - 1)},
      {"other version", otherVersion},
      {"padding not zero", flipped(length)},
      {"the padding's last byte", flipped(good.size() - 1)},
      {"another cartridge's state", keysState},
  };
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    const std::size_t logged = core.logLines.size();
    EXPECT_FALSE(core.Unserialize(bytes));
    EXPECT_EQ(core.Serialize(), before) << "the machine changed";
    EXPECT_EQ(Ram(), ramBefore);
    // Makes sure that this refusal logged a line of its own; otherwise back() would show an older
    // one.
    ASSERT_GT(core.logLines.size(), logged);
    EXPECT_NE(core.logLines.back().find("state refused"), std::string::npos) << core.logLines.back();
  }
  // The last logged line comes from the last case tried, so the other cartridge's state has to
  // stay at the end of the list.
  EXPECT_NE(core.logLines.back().find("This state belongs to another cartridge."), std::string::npos);
  // The good one still loads.
  EXPECT_TRUE(core.Unserialize(good));
}

// 65,536 samples a second in 60 frames: 1,092 or 1,093 a frame, silent while the
// machine is.
TEST_F(LibretroCore, SoundHasTheSamplesOfEachFrame) {
  Load("demo");
  core.RunFrames(600);
  const std::vector<std::size_t>& perRun = core.SoundPerRun();
  ASSERT_EQ(perRun.size(), 600u);
  std::size_t total = 0;
  for (std::size_t frame = 0; frame < perRun.size(); ++frame) {
    total += perRun[frame];
    // The running total is rounded down, not each frame: 1,092, 2,184, 3,276, then 4,369, so the
    // fourth frame has 1,093. The fractions carry over and the sound never drifts from the
    // picture.
    ASSERT_EQ(total, (frame + 1) * 65536 / 60) << "after frame " << frame;
  }
  EXPECT_EQ(total, 655360u);
  // Each sample is a left and a right value, so the buffer holds twice the count.
  EXPECT_EQ(core.Sound().size(), 2 * total);
  for (int16_t sample : core.Sound()) ASSERT_EQ(sample, 0) << "the demo plays no tone";
}

TEST_F(LibretroCore, ResetIsTheResetCommand) {
  Load("demo");
  core.RunFrames(100);
  const std::vector<uint8_t> ram = Ram();
  core.retro_reset();
  EXPECT_EQ(Ram(), ram) << "a reset keeps the memory";
  // The padding is cut off first, as DecodeState is given the state file's own bytes along with
  // the CRC of the cartridge.
  const std::vector<uint8_t> state = StateFileOf(core.Serialize());
  auto decoded = std::make_unique<DecodedState>();
  ASSERT_EQ(DecodeState(state.data(), state.size(), FileCrc(CartridgePath("demo")), *decoded), StateError::None);
  EXPECT_EQ(decoded->Machine->Cpu.PC, 0x9Au);
  // One past the last RAM address, 0x1FFF.
  EXPECT_EQ(decoded->Machine->Cpu.SP, 0x2000u);
  EXPECT_EQ(decoded->Machine->LcdContrast, 31);
  // And the demo runs on from its start.
  core.RunFrames(5);
  // 100 frames before and 5 after: the reset itself must not send a picture.
  EXPECT_EQ(core.VideoCalls(), 105);
}

TEST_F(LibretroCore, RumbleSaysTheMotorsStateWhenItChanges) {
  Load("demo");
  core.RunFrames(60);
  // Off after the cartridge went in, said once for both motors of port 0.
  ASSERT_EQ(core.rumbleCalls.size(), 2u);
  for (const auto& call : core.rumbleCalls) {
    EXPECT_EQ(call.port, 0u);
    EXPECT_EQ(call.strength, 0);
  }
  EXPECT_NE(core.rumbleCalls[0].effect, core.rumbleCalls[1].effect);

  // A front end without rumble: nothing asked of it.
  core.Unload();
  // Cleared after the unload, so that a call made while unloading does not count.
  core.rumbleCalls.clear();
  // No Init comes in between, so the core has to ask for the rumble interface anew when it loads.
  // TearDown sets the flag back for later tests.
  core.offerRumble = false;
  Load("demo");
  core.RunFrames(10);
  EXPECT_TRUE(core.rumbleCalls.empty());
}

TEST_F(LibretroCore, ContentByPathAndRefusals) {
  // Only the path is passed and no bytes, so the core must read the file itself, although it says
  // it needs no full path.
  ASSERT_TRUE(core.LoadPath(CartridgePath("timers")));
  core.RunFrames(30);
  EXPECT_EQ(core.Picture(), HeadlessPicture(dir, "timers", 30).pixels);
  core.Unload();
  EXPECT_FALSE(core.LoadPath(dir.File("missing.min")));
  EXPECT_FALSE(core.logLines.empty());
  // A null game is how a front end starts a core without content, which this one must refuse.
  EXPECT_FALSE(core.retro_load_game(nullptr));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Has to come before RUN_ALL_TESTS, since the fixture uses the front end that Open sets up. A
  // core that cannot be loaded ends the program here, before any test.
  TestFrontend::Open(ZANTIVAR_LIBRETRO_CORE);
  return RUN_ALL_TESTS();
}
