// SPDX-License-Identifier: MIT
// Machine states: capture and apply, the checks of a state's values, and the state file
// (header, CRCs, zlib, tagged chunks with little-endian lengths) in both directions.
#include "machine/state.h"

#include <zlib.h>

#include <cstring>
#include <memory>

#include "display/frame_buffer.h"
#include "display/shading.h"
#include "files/files.h"
#include "files/little_endian.h"
#include "machine/frame.h"

namespace {

// Every field of a machine in the walk's order: where it lives and how many bytes it has.
struct FieldList {
  // The walk may add at most this many fields; raise it when the walk grows past that.
  static constexpr int Capacity = 32;
  void* at[Capacity];
  std::size_t size[Capacity];
  int count = 0;
  void Add(void* p, std::size_t n) {
    at[count] = p;
    size[count] = n;
    ++count;
  }
  // A tag has no memory in the machine, so there is nothing to list for it.
  void Chunk(uint32_t) {}
  void Word(uint32_t& v) { Add(&v, sizeof v); }
  void Signed(int32_t& v) { Add(&v, sizeof v); }
  void Byte(uint8_t& v) { Add(&v, sizeof v); }
  void Bytes(uint8_t* p, std::size_t n) { Add(p, n); }
  void Dots(uint8_t* p) { Add(p, LcdDots); }
  void Scratch(uint8_t* p) { Add(p, LcdDots); }
};

// Walks both machines with the same template, so entry i names the same field with the same size
// in both lists. What the walk does not visit keeps its value in the target.
void CopyMachine(const Machine& from, Machine& to) {
  FieldList source, target;
  // The source is only read from.
  WalkMachine(source, const_cast<Machine&>(from));
  WalkMachine(target, to);
  for (int i = 0; i < source.count; ++i) std::memcpy(target.at[i], source.at[i], source.size[i]);
}

}  // namespace

void CaptureMachineState(const Machine& machine, MachineState& state) { CopyMachine(machine, state); }

// Copies the values as they are, without testing them; CheckMachineState does that, and
// DecodeState runs it before it reports success.
void ApplyMachineState(const MachineState& state, Machine& machine) { CopyMachine(state, machine); }

// Returns the text of the first rule that s breaks, or null when it keeps them all. DecodeState
// asks only whether the result is null.
const char* CheckMachineState(const MachineState& s) {
  const CpuState& c = s.Cpu;
  if (c.PC > AddressMask) return "PC above 0xFFFFF";
  if (c.SP > 0xFFFF) return "SP above 0xFFFF";
  if (c.BA > 0xFFFF) return "BA above 0xFFFF";
  if (c.SC > 0xFF) return "SC above 0xFF";
  // 0x1200 passes; 0x1234 fails on its low byte and 0x10000 on its size.
  if (c.BR > 0xFF00 || (c.BR & 0xFF) != 0) return "BR not a multiple of 256 below 0x10000";
  // ORing the three registers tests them at once: a high bit set in one of them survives into the
  // result.
  if ((c.HL | c.IX | c.IY) & 0xFF000000u) return "bits 24-31 of HL, IX or IY set";
  if (c.CpuEnabled > 1) return "CpuEnabled neither 0 nor 1";
  // The reload must lie within 0..SliceBudget, but the counter may run one budget below zero and
  // up to two above.
  if (c.BudgetReload < 0 || c.BudgetReload > SliceBudget || c.BudgetCounter < -SliceBudget ||
      c.BudgetCounter > 2 * SliceBudget)
    return "slice budget out of range";
  if (s.TimerSliceCount > 255) return "TimerSliceCount above 255";
  if (s.LcdContrast < 0 || s.LcdContrast > 63) return "LcdContrast outside 0..63";
  if (s.LcdCommandLatch < 0 || s.LcdCommandLatch > 0xFF) return "LcdCommandLatch outside 0..255";
  for (uint8_t dot : s.PreviousLcdPixels)
    if (dot > 1) return "a previous dot neither 0 nor 1";
  return nullptr;
}

const char* StateErrorText(StateError error) {
  switch (error) {
    case StateError::None: return "";
    case StateError::Missing: return "No state has been saved here.";
    case StateError::Unreadable: return "The state file cannot be read.";
    case StateError::NotAState: return "This file is not a state.";
    case StateError::Truncated: return "This state is truncated.";
    case StateError::Corrupt: return "This state is corrupt.";
    case StateError::OtherVersion: return "This state was saved by another version.";
    case StateError::NewerVersion: return "This state was made by a newer version of Zantivar.";
    case StateError::OtherCartridge: return "This state belongs to another cartridge.";
    case StateError::TooLarge: return "This state is too large.";
    case StateError::WriteFailed: return "The state could not be written.";
  }
  return "";
}

namespace {

uint32_t Crc32(const uint8_t* bytes, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB a call; nothing here comes near it.
  return static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(size)));
}

// Writes the walk as chunks: each a tag, a little-endian length and its fields, every
// value little-endian.
class ChunkWriter {
 public:
  explicit ChunkWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Closes the chunk before, then writes the tag and a zero in place of the length, which is not
  // known until the fields are out. End() fills it in.
  void Chunk(uint32_t tag) {
    End();
    Put32(tag);
    lengthAt_ = out_.size();
    Put32(0);
  }
  void Word(uint32_t& v) { Put32(v); }
  // The cast keeps the two's complement bits, so -1 is stored as four 0xFF bytes and ChunkReader's
  // cast back gives -1 again.
  void Signed(int32_t& v) { Put32(static_cast<uint32_t>(v)); }
  void Byte(uint8_t& v) { out_.push_back(v); }
  void Bytes(uint8_t* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
  void Dots(uint8_t* p) { Bytes(p, LcdDots); }
  void Scratch(uint8_t* p) { Bytes(p, LcdDots); }
  // Closes the open chunk, if any, by filling in its length.
  void End() {
    // Makes a call with nothing open harmless, as happens at the walk's first Chunk.
    if (lengthAt_ == 0) return;
    // The 4 is the length field itself. A first chunk with one 32-bit field has its tag at 0, its
    // length at 4 and its data at 8, so 12 - 4 - 4 gives 4.
    PutLe32(out_.data() + lengthAt_, static_cast<uint32_t>(out_.size() - lengthAt_ - 4));
    lengthAt_ = 0;
  }
  void Put32(uint32_t v) {
    uint8_t b[4];
    PutLe32(b, v);
    out_.insert(out_.end(), b, b + 4);
  }

 private:
  std::vector<uint8_t>& out_;
  std::size_t lengthAt_ = 0;  // 0: no chunk open (a chunk's length never sits at 0)
};

struct ChunkSpan {
  uint32_t tag;
  const uint8_t* data;
  uint32_t size;
};

// The payload's chunks in order; Truncated when one runs past the payload's end.
StateError SplitChunks(const uint8_t* payload, std::size_t size, std::vector<ChunkSpan>& chunks) {
  std::size_t at = 0;
  while (at < size) {
    // A tag and a length take 8 bytes; fewer left over cannot begin a chunk.
    if (size - at < 8) return StateError::Truncated;
    const uint32_t tag = GetLe32(payload + at);
    const uint32_t length = GetLe32(payload + at + 4);
    at += 8;
    // Compared with what is left instead of adding length to at, so a huge length cannot wrap past
    // the test.
    if (length > size - at) return StateError::Truncated;
    // The span points into payload, which must stay alive and unmoved while the chunks are in use.
    chunks.push_back({tag, payload + at, length});
    at += length;
  }
  return StateError::None;
}

// Fills the walk's fields from the chunks that carry the walk's tags. Each of those must
// be there once and exactly as long as its fields; chunks of other tags are skipped.
class ChunkReader {
 public:
  explicit ChunkReader(const std::vector<ChunkSpan>& chunks) : chunks_(chunks) {}
  // Looks the chunk up by its tag, so the order of chunks in the payload does not matter. The
  // search goes on after a match in order to catch a second chunk with the same tag.
  void Chunk(uint32_t tag) {
    // Bytes left in the chunk before must be noticed now, since at_ and left_ are about to be
    // replaced.
    End();
    if (error_ != StateError::None) return;
    const ChunkSpan* found = nullptr;
    for (const ChunkSpan& c : chunks_) {
      if (c.tag != tag) continue;
      if (found != nullptr) return Fail(StateError::Corrupt);
      found = &c;
    }
    if (found == nullptr) return Fail(StateError::Truncated);
    at_ = found->data;
    left_ = found->size;
  }
  void Word(uint32_t& v) {
    if (const uint8_t* p = Take(4)) v = GetLe32(p);
  }
  void Signed(int32_t& v) {
    if (const uint8_t* p = Take(4)) v = static_cast<int32_t>(GetLe32(p));
  }
  void Byte(uint8_t& v) {
    if (const uint8_t* p = Take(1)) v = *p;
  }
  void Bytes(uint8_t* into, std::size_t n) {
    if (const uint8_t* p = Take(n)) std::memcpy(into, p, n);
  }
  void Dots(uint8_t* into) { Bytes(into, LcdDots); }
  void Scratch(uint8_t* into) { Bytes(into, LcdDots); }
  // A chunk longer than its fields is not one this version wrote.
  void End() {
    // After a failure at_ is null, so this adds no second error.
    if (at_ != nullptr && left_ != 0) Fail(StateError::Corrupt);
    at_ = nullptr;
    left_ = 0;
  }
  StateError Error() const { return error_; }

 private:
  // The field readers all draw their bytes here. Once an error is set it returns null, so the walk
  // runs to its end and leaves the remaining fields as they were.
  const uint8_t* Take(std::size_t n) {
    if (error_ != StateError::None || at_ == nullptr) return nullptr;
    if (left_ < n) {
      Fail(StateError::Corrupt);
      return nullptr;
    }
    const uint8_t* p = at_;
    at_ += n;
    left_ -= n;
    return p;
  }
  void Fail(StateError e) {
    // The first error is the one reported; later ones are mere consequences of it.
    if (error_ == StateError::None) error_ = e;
    at_ = nullptr;
    left_ = 0;
  }
  const std::vector<ChunkSpan>& chunks_;
  const uint8_t* at_ = nullptr;
  std::size_t left_ = 0;
  StateError error_ = StateError::None;
};

}  // namespace

std::vector<uint8_t> EncodeState(const MachineState& machine, uint32_t cartridgeCrc, const uint32_t* picture) {
  std::vector<uint8_t> payload;
  // Reserving only spares reallocations; the vector still grows if the payload turns out longer. A
  // picture takes 4 bytes a dot and 8 for its tag and length.
  payload.reserve(StateMemoryBytes + 3 * LcdDots + (picture ? LcdDots * 4 + 8 : 0) + 64);
  ChunkWriter writer(payload);
  // The walk only reads through the view.
  WalkMachine(writer, const_cast<MachineState&>(machine));
  if (picture != nullptr) {
    writer.Chunk(ChunkPicture);
    // DecodeState refuses a colour above 0xFFFFFF, so the top byte is dropped here: 0xFF123456 is
    // stored as 0x123456.
    for (int i = 0; i < LcdDots; ++i) writer.Put32(picture[i] & 0xFFFFFF);
  }
  // Without this the last chunk, be it the picture or the walk's own, would keep a length of 0.
  writer.End();

  // Holds the room for the worst case going into compress2 and the bytes really used coming out;
  // the resize below then cuts off the rest.
  uLongf storedLength = compressBound(static_cast<uLong>(payload.size()));
  std::vector<uint8_t> file(StateHeaderBytes + storedLength);
  if (compress2(file.data() + StateHeaderBytes, &storedLength, payload.data(), static_cast<uLong>(payload.size()),
                1) != Z_OK)
    return {};
  file.resize(StateHeaderBytes + storedLength);

  uint8_t* h = file.data();
  std::memcpy(h, StateMagic, sizeof StateMagic);
  PutLe16(h + 8, StateVersion);
  PutLe16(h + 10, 0);
  PutLe32(h + 12, static_cast<uint32_t>(payload.size()));
  PutLe32(h + 16, static_cast<uint32_t>(storedLength));
  PutLe32(h + 20, cartridgeCrc);
  PutLe32(h + 24, Crc32(h + StateHeaderBytes, storedLength));
  // Must come last: it covers bytes 0-27, among them the CRC of the stored bytes just written.
  PutLe32(h + 28, Crc32(h, 28));
  return file;
}

StateError DecodeState(const uint8_t* bytes, std::size_t size, uint32_t cartridgeCrc, DecodedState& out) {
  if (size == 0) return StateError::Truncated;
  if (std::memcmp(bytes, StateMagic, size < sizeof StateMagic ? size : sizeof StateMagic) != 0)
    return StateError::NotAState;
  if (size < StateHeaderBytes) return StateError::Truncated;
  // Checked before the fields are read, so a damaged version, length or cartridge is reported as
  // Corrupt.
  if (GetLe32(bytes + 28) != Crc32(bytes, 28)) return StateError::Corrupt;
  // Every version keeps the magic, the version, the flags and the header's CRC where they
  // are, so that a newer one is told apart from a damaged one.
  if (GetLe16(bytes + 8) > StateVersion) return StateError::NewerVersion;
  if (GetLe16(bytes + 8) != StateVersion || GetLe16(bytes + 10) != 0) return StateError::OtherVersion;
  const uint32_t rawLength = GetLe32(bytes + 12);
  const uint32_t storedLength = GetLe32(bytes + 16);
  // Both lengths are bounded before rawLength sizes the payload buffer.
  if (rawLength > StatePayloadLimit || storedLength > StatePayloadLimit) return StateError::TooLarge;
  // Comes before the body's checks, so a state of another cartridge is named as such even when its
  // body is cut short or damaged.
  if (GetLe32(bytes + 20) != cartridgeCrc) return StateError::OtherCartridge;
  if (size - StateHeaderBytes < storedLength) return StateError::Truncated;
  if (size - StateHeaderBytes > storedLength) return StateError::Corrupt;
  const uint8_t* stored = bytes + StateHeaderBytes;
  if (GetLe32(bytes + 24) != Crc32(stored, storedLength)) return StateError::Corrupt;

  std::vector<uint8_t> payload(rawLength);
  uLongf inflated = rawLength;
  // An empty payload has nothing to inflate into; zlib still wants a buffer.
  uint8_t none = 0;
  // The stream must take up the stored bytes exactly: bytes after its end are corrupt.
  uLong consumed = storedLength;
  // uncompress2 updates inflated and consumed to what it really wrote and read. A stream that ends
  // early fails the length comparison, and one too long for the buffer is refused by zlib.
  if (uncompress2(rawLength ? payload.data() : &none, &inflated, stored, &consumed) != Z_OK ||
      inflated != rawLength || consumed != storedLength)
    return StateError::Corrupt;

  std::vector<ChunkSpan> chunks;
  if (StateError e = SplitChunks(payload.data(), payload.size(), chunks); e != StateError::None) return e;
  ChunkReader reader(chunks);
  // The fields go straight into out, so after an error from here on it may hold part of the file's
  // values. DecodeMovie decodes into a state of its own for this reason to matter only there.
  WalkMachine(reader, *out.Machine);
  // No further Chunk call follows the walk, so the last chunk's leftover bytes are looked for
  // here.
  reader.End();
  if (reader.Error() != StateError::None) return reader.Error();

  // Cleared first, so an out used before does not keep its old picture flag when this file has
  // none.
  out.HasPicture = false;
  for (const ChunkSpan& c : chunks) {
    if (c.tag != ChunkPicture) continue;
    // A picture is optional, but there may be only one, with exactly 4 bytes for each dot.
    if (out.HasPicture || c.size != LcdDots * 4) return StateError::Corrupt;
    for (int i = 0; i < LcdDots; ++i) {
      out.Picture[i] = GetLe32(c.data + 4 * i);
      if (out.Picture[i] > 0xFFFFFF) return StateError::Corrupt;
    }
    out.HasPicture = true;
  }
  // The CRCs show that the bytes are intact, not that their values are in range, hence this last
  // test.
  if (CheckMachineState(*out.Machine) != nullptr) return StateError::Corrupt;
  return StateError::None;
}

// Looks at the header alone: a true result says nothing about the body. cartridgeCrc is set only
// when the result is true.
bool StateHeaderCartridge(const uint8_t* bytes, std::size_t size, uint32_t& cartridgeCrc) {
  if (size < StateHeaderBytes || std::memcmp(bytes, StateMagic, sizeof StateMagic) != 0) return false;
  if (GetLe32(bytes + 28) != Crc32(bytes, 28)) return false;
  if (GetLe16(bytes + 8) != StateVersion || GetLe16(bytes + 10) != 0) return false;
  cartridgeCrc = GetLe32(bytes + 20);
  return true;
}

StateError ReadStateFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::string text;
  const FileResult read = ReadWholeFile(path, StateFileLimit, text);
  if (read.error == FileError::TooLarge) return StateError::TooLarge;
  if (read.error == FileError::NotFound) return StateError::Missing;
  if (!read) return StateError::Unreadable;
  bytes.assign(text.begin(), text.end());
  return StateError::None;
}

StateError WriteStateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Stops the empty result of a failed EncodeState from replacing a file already at path.
  if (bytes.empty()) return StateError::WriteFailed;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return WriteFileAtomically(path, text) ? StateError::None : StateError::WriteFailed;
}

StateError ReadState(const std::string& path, uint32_t cartridgeCrc, DecodedState& out) {
  std::vector<uint8_t> bytes;
  StateError error = ReadStateFile(path, bytes);
  if (error != StateError::None) return error;
  return DecodeState(bytes.data(), bytes.size(), cartridgeCrc, out);
}

std::vector<uint8_t> EncodeLiveState(const Machine& live, Screen& screen) {
  const uint32_t cartridgeCrc = live.CartridgeCrc;
  auto machine = std::make_unique<MachineState>();
  CaptureMachineState(live, *machine);
  std::vector<uint32_t> picture(LcdDots);
  // When no picture can be read the state is encoded without one, and ShowStatePicture later
  // shades its dots instead.
  const bool shown = ReadLcdPicture(screen, picture.data(), screen.ZoomDivisor.load(std::memory_order_relaxed));
  return EncodeState(*machine, cartridgeCrc, shown ? picture.data() : nullptr);
}

void ShowStatePicture(Screen& screen, const DecodedState& state) {
  if (state.HasPicture) {
    DrawLcdPicture(screen, state.Picture);
  } else {
    uint32_t colours[LcdDots];
    // Rebuilds the picture from the saved dots, those of the frame before and the contrast, with
    // grey off.
    ShadeDots(state.Machine->LcdPixels, state.Machine->PreviousLcdPixels, state.Machine->LcdContrast, false, colours);
    DrawLcdPicture(screen, colours);
  }
  PresentFrame(screen);
}
