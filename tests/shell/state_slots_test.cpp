// SPDX-License-Identifier: MIT
// The save-state slots' files: which file a slot is for two cartridges of one name, the
// previous file kept for the undo of a save, and a slot's picture.
#include "shell/play/state_slots.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shell/settings/play.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t Mine = 0x1234ABCD, Theirs = 0x0BADF00D;

class StateSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zantivar-slots-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    settings_ = folder_ + "/ZantivarEmu.ini";
    fs::create_directories(StatesDirectory(settings_));
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A state file of the cartridge whose CRC is crc; marker goes into RAM's first byte, so
  // that two states tell apart.
  static std::vector<uint8_t> State(uint32_t crc, uint8_t marker, const uint32_t* picture = nullptr) {
    auto machine = std::make_unique<MachineState>();
    machine->EmuMemory[StateMemoryStart] = marker;
    return EncodeState(*machine, crc, picture);
  }
  static void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> Get(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadStateFile(path, bytes), StateError::None) << path;
    return bytes;
  }

  std::string folder_, settings_;
  const std::string cartridge_ = "/games/demo.min";
};

TEST_F(StateSlotsTest, ASlotTakenByAnotherCartridgeGetsAFileNamedWithTheCrc) {
  const std::string plain = StateSlotPath(settings_, cartridge_, 2);
  const std::string own = CrcStateSlotPath(settings_, cartridge_, Mine, 2);
  EXPECT_EQ(own, StatesDirectory(settings_) + "demo-1234ABCD.ss2");
  struct Case {
    const char* name;
    std::vector<uint8_t> plainFile;  // empty: none
    bool ownFile;
    std::string save, load;
  };
  std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e'};
  std::vector<uint8_t> newer = State(Mine, 1);
  newer[8] = 2;  // a version this one does not know (the header's CRC no longer matches)
  const Case cases[] = {
      {"an empty slot: the plain name, as before", {}, false, plain, plain},
      {"this cartridge's own state under the plain name", State(Mine, 1), false, plain, plain},
      {"another cartridge's state under the plain name", State(Theirs, 1), false, own, plain},
      {"a file that is no state", junk, false, own, plain},
      {"a state of another version", newer, false, own, plain},
      {"a CRC-named file is looked at first", State(Theirs, 1), true, own, own},
      {"a CRC-named file beside this cartridge's own plain one", State(Mine, 1), true, own, own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(plain);
    fs::remove(own);
    if (!c.plainFile.empty()) Put(plain, c.plainFile);
    if (c.ownFile) Put(own, State(Mine, 2));
    EXPECT_EQ(SlotFileToSave(settings_, cartridge_, Mine, 2), c.save);
    EXPECT_EQ(SlotFileToLoad(settings_, cartridge_, Mine, 2), c.load);
  }
}

TEST_F(StateSlotsTest, TheUndoOfASaveSwapsTheSlotWithWhatItHeldBefore) {
  const std::string slot = StateSlotPath(settings_, cartridge_, 1);
  const std::vector<uint8_t> first = State(Mine, 1), second = State(Mine, 2);
  // Nothing saved yet: nothing to go back to.
  EXPECT_EQ(UndoSave(slot), StateError::Missing);

  ASSERT_TRUE(KeepForUndo(slot));  // an empty slot: nothing kept
  EXPECT_FALSE(fs::exists(UndoSavePath(slot)));
  Put(slot, first);
  ASSERT_TRUE(KeepForUndo(slot));
  Put(slot, second);
  EXPECT_EQ(Get(UndoSavePath(slot)), first);

  ASSERT_EQ(UndoSave(slot), StateError::None);
  EXPECT_EQ(Get(slot), first);
  ASSERT_EQ(UndoSave(slot), StateError::None);
  EXPECT_EQ(Get(slot), second) << "a second undo redoes the save";

  // A save into an empty slot (a stale kept file is dropped), undone: the slot is empty,
  // and the undo of the undo brings the save back.
  const std::string empty = StateSlotPath(settings_, cartridge_, 3);
  Put(UndoSavePath(empty), State(Theirs, 9));
  ASSERT_TRUE(KeepForUndo(empty));
  EXPECT_FALSE(fs::exists(UndoSavePath(empty)));
  Put(empty, first);
  ASSERT_EQ(UndoSave(empty), StateError::None);
  EXPECT_FALSE(fs::exists(empty));
  ASSERT_EQ(UndoSave(empty), StateError::None);
  EXPECT_EQ(Get(empty), first);

  // Whatever sat in the slot is kept whole, state or not.
  const std::string other = StateSlotPath(settings_, cartridge_, 4);
  const std::vector<uint8_t> junk = {'j', 'u', 'n', 'k'};
  Put(other, junk);
  ASSERT_TRUE(KeepForUndo(other));
  EXPECT_EQ(Get(UndoSavePath(other)), junk);
  // A slot that cannot be read (a folder in its place) is not saved over.
  const std::string folder = StateSlotPath(settings_, cartridge_, 5);
  fs::create_directories(folder);
  EXPECT_FALSE(KeepForUndo(folder));
}

TEST_F(StateSlotsTest, ASlotsPictureIsTheOneItHoldsOrItsDotsShaded) {
  std::vector<uint32_t> picture(LcdDots);
  for (int i = 0; i < LcdDots; ++i) picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  const std::string with = folder_ + "/with", without = folder_ + "/without", junk = folder_ + "/junk";
  Put(with, State(Theirs, 1, picture.data()));  // any cartridge's state shows
  Put(without, State(Mine, 1));
  Put(junk, {'x'});
  std::vector<uint32_t> shown(LcdDots, 0xFFFFFFFFu);
  ASSERT_TRUE(SlotPicture(with, shown.data()));
  EXPECT_EQ(shown, picture);
  ASSERT_TRUE(SlotPicture(without, shown.data()));
  for (uint32_t colour : shown) ASSERT_LE(colour, 0xFFFFFFu);
  EXPECT_FALSE(SlotPicture(junk, shown.data()));
  EXPECT_FALSE(SlotPicture(folder_ + "/missing", shown.data()));
}

}  // namespace
