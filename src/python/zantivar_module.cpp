// SPDX-License-Identifier: MIT
// The zantivar Python module: Machine and Batch over the core (see docs/python.md).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bus/keys.h"
#include "bus/memory.h"
#include "debug/registers.h"
#include "debug/symbols.h"
#include "files/files.h"
#include "files/png_writer.h"
#include "machine/cartridge.h"
#include "machine/movie.h"
#include "machine/state.h"
#include "machine/state_dump.h"
#include "machine/version.h"
#include "python/scripted_machine.h"
#include "python/worker_pool.h"

namespace py = pybind11;

namespace {

// ---- Names and arguments ----

// The buttons by the handheld's names in lower case, in KeyIndex order.
std::array<std::string, KeyCount> ButtonNames() {
  // Lower-casing goes character by character, and the unsigned char cast is needed because
  // std::tolower is undefined for negative char values.
  std::array<std::string, KeyCount> names;
  for (int k = 0; k < KeyCount; ++k) {
    names[k] = KeyNames[k];
    for (char& c : names[k]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return names;
}
// Built once when the module loads. The position in this array is the key's index in KeyState, so
// HeldSet, Hold and the columns of a batch's button array depend on its order.
const std::array<std::string, KeyCount> Buttons = ButtonNames();

std::string KnownButtons() {
  std::string text;
  for (const std::string& name : Buttons) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The key index for a Python name, compared exactly and in lower case. What is not a string raises
// TypeError and an unknown name ValueError; both messages list the names that would do.
int ButtonIndex(const py::handle& name) {
  if (!py::isinstance<py::str>(name))
    throw py::type_error("a button is named by a string (" + KnownButtons() + "), not " +
                         std::string(py::str(py::type::of(name))));
  const std::string text = name.cast<std::string>();
  for (int k = 0; k < KeyCount; ++k) {
    if (text == Buttons[k]) return k;
  }
  throw py::value_error("'" + text + "' is not a button; the buttons are " + KnownButtons());
}

// The held set a set (or any iterable) of names describes.
std::array<bool, KeyCount> HeldSet(const py::handle& names) {
  // A string is itself iterable, so without this check its letters would be looked up one by one
  // as button names.
  if (py::isinstance<py::str>(names))
    throw py::type_error("buttons are a set of names, not one string");
  // Starts with nothing held, so an empty iterable releases all the buttons and a repeated name
  // does no harm. One bad name throws before the caller has anything to apply.
  std::array<bool, KeyCount> held{};
  for (const py::handle name : py::iter(names)) held[ButtonIndex(name)] = true;
  return held;
}

// A path (str or os.PathLike), or nothing when it is neither.
std::optional<std::string> PathOf(const py::handle& value) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  // os.fspath may also hand back bytes for a path-like object; that case falls through and counts
  // as no path.
  if (py::hasattr(value, "__fspath__")) {
    py::object path = py::module_::import("os").attr("fspath")(value);
    if (py::isinstance<py::str>(path)) return path.cast<std::string>();
  }
  return std::nullopt;
}

// The bytes of a bytes-like object (bytes, bytearray, memoryview, a numpy array of bytes).
std::optional<std::string> BytesOf(const py::handle& value) {
  if (py::isinstance<py::bytes>(value)) return value.cast<std::string>();
  // PyBytes_FromObject makes a contiguous copy of the buffer, so the result no longer depends on
  // the caller's object. It returns a new reference, hence the steal, or null with a Python error
  // set, which is passed on.
  if (PyObject_CheckBuffer(value.ptr())) {
    py::bytes copy(py::reinterpret_steal<py::object>(PyBytes_FromObject(value.ptr())));
    if (!copy) throw py::error_already_set();
    return copy.cast<std::string>();
  }
  return std::nullopt;
}

// OSError(errno, reason, path), which Python makes FileNotFoundError and the like.
[[noreturn]] void RaiseFileError(const FileResult& result, const std::string& path, std::size_t cap = 0) {
  // An errno from the system wins. Without one, two of the file layer's own errors get the nearest
  // errno: NotFound becomes ENOENT, which Python raises as FileNotFoundError. Any other error
  // without a code becomes an OSError with a message alone.
  int code = result.systemError;
  if (code == 0 && result.error == FileError::NotFound) code = ENOENT;
  if (code == 0 && result.error == FileError::TooLarge) code = EFBIG;
  const std::string reason = FileErrorText(result, cap);
  py::object error = code != 0 ? py::reinterpret_borrow<py::object>(PyExc_OSError)(code, reason, path)
                               : py::reinterpret_borrow<py::object>(PyExc_OSError)(path + ": " + reason);
  // Calling OSError with an errno may build a subclass, so the error is raised under the type of
  // the object made, not under OSError itself.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// A count of frames: a whole number from 0.
// (At most a trillion: some five hundred years of the handheld.)
uint64_t FrameCount(const py::handle& frames) {
  // In Python bool is a subclass of int, so True would otherwise pass as one frame.
  if (!py::isinstance<py::int_>(frames) || py::isinstance<py::bool_>(frames))
    throw py::type_error("frames is a whole number, not " + std::string(py::str(py::type::of(frames))));
  const py::int_ n = py::reinterpret_borrow<py::int_>(frames);
  // The bounds are compared as Python integers, which have no size limit, so a value like 2**100
  // gets this message instead of failing in the conversion to 64 bits.
  if (n < py::int_(0) || n > py::int_(1'000'000'000'000LL))
    throw py::value_error("frames must be 0 or more, at most 10**12, not " + std::string(py::str(frames)));
  return n.cast<uint64_t>();
}

// A whole number in 0 .. high, as name; ValueError outside, TypeError for what is not one.
uint32_t BoundedInteger(const py::handle& value, uint32_t high, const std::string& name) {
  if (!py::isinstance<py::int_>(value))
    throw py::type_error(name + " is a whole number, not " + std::string(py::str(py::type::of(value))));
  const py::int_ number = py::reinterpret_borrow<py::int_>(value);
  // Compared as Python integers before the cast, so a negative or very large value cannot wrap
  // into range. With high 0xFF, 256 is refused and the message ends in "0..0xFF".
  const bool inRange = number >= py::int_(0) && number <= py::int_(high);
  if (!inRange) {
    char range[32];
    std::snprintf(range, sizeof range, "0..0x%X", high);
    throw py::value_error(name + ": " + std::string(py::str(value)) + " is out of range " + range);
  }
  return number.cast<uint32_t>();
}

// The labels of a file: OSError when it cannot be read (no labels at all when it is
// missing and missingIsEmpty), ValueError when it is not a label file.
SymbolTable ReadSymbols(const std::string& path, bool missingIsEmpty = false) {
  std::string text;
  // Only a missing file can count as an empty table, and only when the caller allows it; a file
  // that is too large or cannot be read raises in both cases.
  if (FileResult result = ReadWholeFile(path, SymbolFileMaxBytes, text); !result) {
    if (missingIsEmpty && result.error == FileError::NotFound) return SymbolTable();
    RaiseFileError(result, path, SymbolFileMaxBytes);
  }
  SymbolTable table;
  SymbolFileError error;
  if (!ParseSymbolFile(text, table, error))
    throw py::value_error(path + ":" + std::to_string(error.line) + ": " + error.message);
  return table;
}

// ---- Machine ----

struct PyMachine {
  // Set by MakeMachine right after construction; everything else follows this pointer without
  // checking it.
  std::unique_ptr<ScriptedMachine> core;
  // The hooks' callables by handle, and whether one is being called (the run then waits
  // in it, and the machine may be looked at); only touched with the interpreter lock held.
  std::map<int, py::object> hooks;
  bool inHook = false;
  // The file of the recording under way (record_movie), written by stop_movie.
  std::string moviePath;

  Machine& machine() { return core->machine(); }

  // Runs frames with the interpreter lock released (the caller has released it); the lock
  // is taken again around each hook's call. self is the Python object the callables get.
  uint64_t RunFrames(py::handle self, uint64_t frames) {
    // Called from a run for each hook that is hit, on whichever thread runs the machine. The lock
    // is the first local, so it is released last: the references to the callable and its result
    // are dropped while it is still held.
    return core->Run(frames, [&](int handle) {
      py::gil_scoped_acquire gil;
      auto hook = hooks.find(handle);
      // A handle with no callable left is passed over and the run goes on.
      if (hook == hooks.end()) return true;
      py::object callback = hook->second;  // the call may remove the hook
      inHook = true;
      // Clears the flag when the callback raises, too. Otherwise Idle would go on letting other
      // threads in during the rest of the run.
      struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
      } leave{inHook};
      py::object result = callback(self);
      // Only the False object itself returns false and ends the run. A callback that returns None,
      // as one without a return statement does, or 0 lets it continue.
      return result.ptr() != Py_False;
    });
  }

  py::set HeldButtons() {
    // Builds a new set on each call, so changing the result in Python holds or releases nothing;
    // assigning to the buttons property does.
    py::set held;
    for (int k = 0; k < KeyCount; ++k) {
      if (machine().KeyState[k].load(std::memory_order_relaxed) != 0) held.add(py::str(Buttons[k]));
    }
    return held;
  }
  void Hold(const std::array<bool, KeyCount>& held) {
    // Replaces the whole held set: buttons not in it are released. The keys are stored one after
    // another, so a machine running meanwhile may see some new and some old.
    for (int k = 0; k < KeyCount; ++k) machine().KeyState[k].store(held[k] ? 1 : 0, std::memory_order_relaxed);
  }
};

// Held while a thread runs the machine (or applies a state): a second one is refused, and
// so is one from the machine's own hook.
class BusyGuard {
 public:
  explicit BusyGuard(PyMachine& m) : m_(*m.core) {
    // The exchange tests and takes the flag in one step. When it was already set the constructor
    // throws, the destructor does not run, and the flag stays with the thread that owns it. A hook
    // always finds it set, by its own run, and inHook picks the message for that case.
    if (m_.Busy.exchange(true))
      throw std::runtime_error(m.inHook ? "a hook cannot run, reset or load a state into its own machine"
                                        : "the machine is running in another thread");
  }
  ~BusyGuard() { m_.Busy.store(false); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  ScriptedMachine& m_;
};

// What reads or changes the machine's memory, registers, dots or hooks waits for no run:
// while another thread runs the machine (outside its hooks), it is refused instead of
// racing the run. (The buttons are atomics, and the picture is read under its lock: those
// may be used while the machine runs.)
PyMachine& Idle(PyMachine& m) {
  // This looks at the flag without taking it. That is enough for a short access, because the
  // bindings set Busy with the interpreter lock held, and the caller keeps that lock until its
  // access is done.
  if (m.core->Busy.load() && !m.inHook) throw std::runtime_error("the machine is running in another thread");
  return m;
}

std::unique_ptr<PyMachine> MakeMachine(std::string image, SymbolTable symbols) {
  // Bytes longer than the limit are cut, as OpenMachine does when it reads a path, so both ways of
  // giving the same cartridge lead to the same image.
  if (image.size() > CartridgeMaxBytes) image.resize(CartridgeMaxBytes);
  auto m = std::make_unique<PyMachine>();
  m->core = std::make_unique<ScriptedMachine>(std::move(image), std::move(symbols));
  return m;
}

std::unique_ptr<PyMachine> OpenMachine(const py::object& cartridge, const py::object& symbols) {
  std::string image;
  // The path is tried first and bytes second, so a str is always a file name and never cartridge
  // contents.
  std::optional<std::string> path = PathOf(cartridge);
  if (path) {
    // The cartridge loader's own read: a regular file, cut at the end of the address space.
    if (FileResult result = ReadWholeFile(*path, CartridgeMaxBytes, image, OverCap::Cut); !result)
      RaiseFileError(result, *path);
  } else if (std::optional<std::string> bytes = BytesOf(cartridge)) {
    image = std::move(*bytes);
  } else {
    throw py::type_error("a cartridge is a path or bytes, not " + std::string(py::str(py::type::of(cartridge))));
  }
  SymbolTable table;
  // Labels named by the caller must exist and parse. With none named, a cartridge opened from a
  // path takes the symbol file beside it if there is one, and a cartridge given as bytes gets an
  // empty table.
  if (!symbols.is_none()) {
    std::optional<std::string> symbolsPath = PathOf(symbols);
    if (!symbolsPath) throw py::type_error("symbols is the path of a .sym file");
    table = ReadSymbols(*symbolsPath);
  } else if (path) {
    table = ReadSymbols(SymbolFileBeside(*path), true);
  }
  return MakeMachine(std::move(image), std::move(table));
}

py::dict Symbols(PyMachine& m) {
  py::dict out;
  // A label that occurs twice appears once in the dict, with the address that comes last in the
  // table.
  for (const Symbol& s : m.core->symbols().symbols()) out[py::str(s.name)] = s.address;
  return out;
}

uint32_t AddressOf(PyMachine& m, const std::string& label) {
  // Takes a label only. Number forms such as "0x9A" are accepted by HookAddress but not here.
  if (std::optional<uint32_t> at = m.core->symbols().Find(label)) return *at;
  throw py::value_error("'" + label + "' is not a label of the machine's symbols" +
                        std::string(m.core->symbols().empty() ? " (it has none)" : ""));
}

// An address (0 .. 0xFFFFFF) or a label, or the debugger's forms of one ("0x9A", "$9A").
uint32_t HookAddress(PyMachine& m, const py::handle& where) {
  if (py::isinstance<py::str>(where)) {
    const std::string text = where.cast<std::string>();
    // Labels come first, so a label that also reads as a number means the label's address.
    if (std::optional<uint32_t> at = m.core->symbols().Find(text)) return *at;
    std::string why;
    std::optional<uint32_t> at = ParseAddress(text, m.core->symbols().empty() ? nullptr : &m.core->symbols(), why);
    if (!at) throw py::value_error("'" + text + "': " + why);
    if (*at > AddressMask) throw py::value_error("'" + text + "': address out of range 0..0xFFFFF");
    return *at;
  }
  return BoundedInteger(where, AddressMask, "address");
}

std::vector<uint8_t> SaveState(PyMachine& m) {
  // Taken before the frame check, so that no run can start between the check and the copy. It also
  // means a hook cannot save its own machine, as the run that called it holds the flag.
  BusyGuard busy(m);
  if (m.core->InsideFrame())
    throw std::runtime_error("the machine is inside a frame (a hook ended the last run early); run it on to the "
                             "frame's end first");
  return m.core->SaveState();
}

void LoadState(PyMachine& m, const py::object& data) {
  // The bytes are copied out before the machine is taken, so a wrong type is refused without
  // touching it.
  std::optional<std::string> bytes = BytesOf(data);
  if (!bytes) throw py::type_error("a state is bytes, not " + std::string(py::str(py::type::of(data))));
  BusyGuard busy(m);
  const StateError error =
      m.core->LoadState(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  if (error != StateError::None) throw py::value_error(StateErrorText(error));
}

// The machine at a frame boundary, for what puts it somewhere else or takes its state.
void AtFrameBoundary(PyMachine& m) {
  if (m.core->InsideFrame())
    throw std::runtime_error("the machine is inside a frame (a hook ended the last run early); run it on to the "
                             "frame's end first");
}

// Writes the recording that ended, if any, to the path it was started for.
void WriteRecording(PyMachine& m, const std::vector<uint8_t>& file) {
  // The path is cleared whether or not anything gets written, so an ended recording is written at
  // most once, and a failed write is not tried again by the next stop_movie.
  const std::string path = std::exchange(m.moviePath, std::string());
  if (file.empty() || path.empty()) return;
  if (WriteMovieFile(path, file) != MovieError::None) throw py::value_error(path + ": the movie could not be written");
}

void RecordMovie(PyMachine& m, const std::string& path, bool fromPowerOn) {
  BusyGuard busy(m);
  AtFrameBoundary(m);
  // A recording already under way is ended and written to its own path first. If that write fails
  // the new recording does not start. The new path is only remembered here, and is not opened
  // until the recording ends.
  WriteRecording(m, m.core->StopMovie());
  m.core->RecordMovie(fromPowerOn);
  m.moviePath = path;
}

void PlayMovie(PyMachine& m, const std::string& path) {
  BusyGuard busy(m);
  AtFrameBoundary(m);
  Movie movie;
  // The movie is read and checked against this machine's cartridge before anything is stopped, so
  // a bad file leaves a recording under way as it was.
  if (MovieError error = ReadMovie(path, m.machine().CartridgeCrc, movie); error != MovieError::None)
    throw py::value_error(path + ": " + MovieErrorText(error));
  WriteRecording(m, m.core->StopMovie());
  if (MovieError error = m.core->PlayMovie(std::move(movie)); error != MovieError::None)
    throw py::value_error(path + ": " + MovieErrorText(error));
}

void StopMovie(PyMachine& m) {
  BusyGuard busy(m);
  WriteRecording(m, m.core->StopMovie());
}

const char* MovieModeName(PyMachine& m) {
  // Goes through Idle, so asking for the mode while another thread runs the machine raises instead
  // of answering.
  switch (Idle(m).core->MovieModeNow()) {
    case MovieMode::Recording: return "recording";
    case MovieMode::Playing: return "playing";
    case MovieMode::Off: break;
  }
  return "off";
}

py::array_t<uint8_t> DotsArray(PyMachine& m) {
  Idle(m);
  // A fresh array each time, which keeps its values when the machine runs on. A pixel value of 0
  // becomes 1 and any other value becomes 0.
  py::array_t<uint8_t> dots({LcdHeight, LcdWidth});
  uint8_t* out = dots.mutable_data();
  for (int i = 0; i < LcdDots; ++i) out[i] = m.machine().LcdPixels[i] == 0 ? 1 : 0;
  return dots;
}

py::array_t<uint8_t> ScreenColours(PyMachine& m) {
  const std::vector<uint8_t> rgb = LcdColours(m.core->screen(), ScriptedZoom);
  py::array_t<uint8_t> colours({LcdHeight, LcdWidth, 3});
  // The copy is as long as rgb, so LcdColours must give no more than three bytes for each dot of
  // the LCD.
  std::copy(rgb.begin(), rgb.end(), colours.mutable_data());
  return colours;
}

void Screenshot(PyMachine& m, const py::object& where, bool lcdOnly) {
  std::optional<std::string> path = PathOf(where);
  if (!path) throw py::type_error("a screenshot's path is a str or os.PathLike");
  FileResult result;
  // The LCD alone has the fixed size of its dots. For the whole picture, PresentedPicture sets
  // width and height, so it has to be called before they are passed to WritePng.
  if (lcdOnly) {
    result = WritePng(*path, LcdWidth, LcdHeight, LcdColours(m.core->screen(), ScriptedZoom));
  } else {
    int width = 0, height = 0;
    std::vector<uint8_t> picture = PresentedPicture(m.core->screen(), ScriptedZoom, width, height);
    result = WritePng(*path, width, height, picture);
  }
  if (!result) RaiseFileError(result, *path);
}

py::dict Unimplemented(PyMachine& m) {
  Idle(m);
  py::dict out;
  // Walks all 65536 codes and keeps those with a count above zero, so a machine that met none
  // gives an empty dict.
  for (uint32_t code = 0; code < 0x10000; ++code) {
    if (const uint32_t n = m.machine().UnimplementedCounts[code]) out[py::int_(code)] = n;
  }
  return out;
}

// ---- The memory and the registers, as objects over one machine ----

struct MemoryView {
  // A reference to the machine's Python object. It keeps m valid when a script holds on to the
  // view after dropping the machine.
  py::object owner;
  PyMachine* m;
};

struct RegisterView {
  // Keeps the machine alive for m, as in MemoryView.
  py::object owner;
  PyMachine* m;
};

// The registers a script names, in the order repr shows them.
const char* const RegisterAttributes[] = {"pc", "sp", "ba", "hl", "ix", "iy", "br", "sc",
                                          "a",  "b",  "h",  "l",  "ep", "xp", "yp"};

// Indices of a slice of the address space (a step of 1 or more, or less than 0).
std::vector<uint32_t> SliceAddresses(const py::slice& slice) {
  py::ssize_t start, stop, step, length;
  // Python's slice rules apply: ends past the address space are clamped instead of refused, and a
  // step of 0 raises. For 0x10:0x16:2 this gives start 0x10, step 2 and length 3, so the loop
  // yields 0x10, 0x12 and 0x14; 5:2:-1 yields 5, 4 and 3.
  if (!slice.compute(EmuMemorySize, &start, &stop, &step, &length)) throw py::error_already_set();
  std::vector<uint32_t> addresses;
  addresses.reserve(static_cast<std::size_t>(length));
  for (py::ssize_t i = 0; i < length; ++i) addresses.push_back(static_cast<uint32_t>(start + i * step));
  return addresses;
}

uint32_t MemoryIndex(const py::handle& index) {
  if (!py::isinstance<py::int_>(index) || py::isinstance<py::bool_>(index))
    throw py::type_error("memory is indexed by an address or a slice of them");
  const long long a = index.cast<long long>();
  // Negative addresses do not count from the end as they would in a list. IndexError is the type
  // Python's iteration over an object with __getitem__ stops at, so it should stay that type.
  if (a < 0 || a > static_cast<long long>(AddressMask))
    throw py::index_error("address " + std::to_string(a) + " is outside 0..0xFFFFF");
  return static_cast<uint32_t>(a);
}

// ---- Batch ----

struct PyBatch {
  // These references own the machines; cores holds plain pointers into the same objects, in the
  // same order. An entry must not be replaced in one without the other.
  std::vector<py::object> machines;
  std::vector<PyMachine*> cores;
  // One array for the batch's whole life, with shape (count, height, width). Each run writes over
  // it, so a script that fetched it earlier sees the new dots and must copy it to keep the old
  // ones.
  py::array_t<uint8_t> lcd;
  std::unique_ptr<WorkerPool> pool;
};

void StoreDots(PyMachine& m, uint8_t* out) {
  // Touches no Python object, only the raw output pointer, so the workers in RunBatch can call it
  // without the interpreter lock. It writes LcdDots bytes at out.
  for (int i = 0; i < LcdDots; ++i) out[i] = m.machine().LcdPixels[i] == 0 ? 1 : 0;
}

std::unique_ptr<PyBatch> MakeBatch(const py::object& cartridges, const py::object& countArg, const py::object& threadsArg) {
  std::vector<py::object> sources;
  const bool isList = py::isinstance<py::list>(cartridges) || py::isinstance<py::tuple>(cartridges);
  if (isList) {
    for (const py::handle c : cartridges) sources.push_back(py::reinterpret_borrow<py::object>(c));
    if (sources.empty()) throw py::value_error("a batch needs at least one cartridge");
  }
  std::size_t count;
  // Without a count, a list sets it by its length, while a single cartridge must name one. With a
  // list, a count may be given only if it agrees. All this is settled before any cartridge is
  // opened.
  if (countArg.is_none()) {
    if (!isList) throw py::type_error("Batch(cartridge, count): count is needed with one cartridge");
    count = sources.size();
  } else {
    count = BoundedInteger(countArg, 1u << 20, "count");
    if (count == 0) throw py::value_error("count must be 1 or more");
    if (isList && count != sources.size())
      throw py::value_error("count " + std::to_string(count) + " differs from the " +
                            std::to_string(sources.size()) + " cartridges listed");
  }
  unsigned threads;
  if (threadsArg.is_none()) {
    // hardware_concurrency may return 0 when the number is not known, so one thread is the least.
    threads = std::max(1u, std::thread::hardware_concurrency());
  } else {
    threads = BoundedInteger(threadsArg, 1024, "threads");
    if (threads == 0) throw py::value_error("threads must be 1 or more");
  }
  // More threads than machines would have nothing to do: 8 threads asked for 3 machines make a
  // pool of 3.
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));

  auto batch = std::make_unique<PyBatch>();
  if (!isList) {
    // One cartridge read once: the machines are made from its bytes, with its labels.
    std::unique_ptr<PyMachine> first = OpenMachine(cartridges, py::none());
    for (std::size_t i = 1; i < count; ++i)
      batch->machines.push_back(py::cast(MakeMachine(first->core->image(), first->core->symbols())));
    // Moved in last because the loop above still copies the image and labels out of it; inserting
    // at the front makes it machine 0.
    batch->machines.insert(batch->machines.begin(), py::cast(std::move(first)));
  } else {
    for (const py::object& source : sources) batch->machines.push_back(py::cast(OpenMachine(source, py::none())));
  }
  for (const py::object& m : batch->machines) batch->cores.push_back(&m.cast<PyMachine&>());
  batch->lcd = py::array_t<uint8_t>({static_cast<py::ssize_t>(count), py::ssize_t{LcdHeight}, py::ssize_t{LcdWidth}});
  uint8_t* dots = batch->lcd.mutable_data();
  // Fills the array before the first run, so lcd shows the machines as they were made instead of
  // uninitialised memory. Machine i's dots start at i * LcdDots, the same layout RunBatch writes.
  for (std::size_t i = 0; i < count; ++i) StoreDots(*batch->cores[i], dots + i * LcdDots);
  batch->pool = std::make_unique<WorkerPool>(threads);
  return batch;
}

py::array_t<uint64_t> RunBatch(PyBatch& b, const py::object& framesArg, const py::object& buttons) {
  const uint64_t frames = FrameCount(framesArg);
  const std::size_t count = b.cores.size();
  // The held buttons of each machine for this run, checked whole before any is changed.
  std::vector<std::array<bool, KeyCount>> held;
  // With None, held stays empty and the machines keep the buttons they already hold. Otherwise
  // there is one entry for each machine, and it replaces that machine's whole set.
  if (!buttons.is_none()) {
    if (py::isinstance<py::array>(buttons)) {
      py::array array = py::reinterpret_borrow<py::array>(buttons);
      if (array.ndim() != 2 || static_cast<std::size_t>(array.shape(0)) != count || array.shape(1) != KeyCount)
        throw py::value_error("buttons is a (" + std::to_string(count) + ", " + std::to_string(KeyCount) +
                              ") array (columns " + KnownButtons() + ")");
      // Only a bool array is taken; an integer array of zeros and ones is refused rather than
      // converted.
      if (array.dtype().kind() != 'b')
        throw py::value_error("buttons is an array of bool, not " + std::string(py::str(array.dtype())));
      auto flags = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(array);
      auto view = flags.unchecked<2>();
      held.resize(count);
      for (std::size_t i = 0; i < count; ++i)
        for (int k = 0; k < KeyCount; ++k) held[i][k] = view(i, k);
    } else {
      if (py::isinstance<py::str>(buttons) || !py::isinstance<py::sequence>(buttons))
        throw py::type_error("buttons is a (count, 9) bool array or a list of sets of names");
      py::sequence sets = py::reinterpret_borrow<py::sequence>(buttons);
      if (sets.size() != count)
        throw py::value_error("buttons lists " + std::to_string(sets.size()) + " sets for " + std::to_string(count) +
                              " machines");
      for (const py::handle s : sets) held.push_back(HeldSet(s));
    }
  }
  // Every machine is taken for the run, or none.
  std::size_t taken = 0;
  // If machine 2 is busy, the loop stops with taken at 2. Machines 0 and 1 are then given back,
  // and machine 2's flag is left alone because it belongs to another run.
  for (; taken < count; ++taken) {
    if (b.cores[taken]->core->Busy.exchange(true)) break;
  }
  if (taken < count) {
    for (std::size_t i = 0; i < taken; ++i) b.cores[i]->core->Busy.store(false);
    throw std::runtime_error("machine " + std::to_string(taken) + " of the batch is running in another thread");
  }
  py::array_t<uint64_t> ran(static_cast<py::ssize_t>(count));
  // The raw pointers are fetched here because the workers run without the interpreter lock and
  // must not go through the Python arrays. Each worker call writes only the slots of its own
  // index.
  uint64_t* ranOut = ran.mutable_data();
  uint8_t* dots = b.lcd.mutable_data();
  std::vector<std::exception_ptr> errors(count);
  // Plain handles, so passing one to a worker changes no reference count; the objects in
  // b.machines keep them valid.
  std::vector<py::handle> selves;
  for (const py::object& m : b.machines) selves.push_back(m);
  {
    // The lock has to be let go before waiting for the pool: a hook takes it on a worker thread,
    // and would wait for ever if this thread still held it.
    py::gil_scoped_release release;
    b.pool->Run(count, [&](std::size_t i) {
      PyMachine& m = *b.cores[i];
      // An error is kept for its own machine and goes no further, so the other machines still
      // finish their frames. The failed machine reports 0 frames, and its dots are stored as the
      // error left them.
      try {
        if (!held.empty()) m.Hold(held[i]);
        ranOut[i] = m.RunFrames(selves[i], frames);
      } catch (...) {
        errors[i] = std::current_exception();
        ranOut[i] = 0;
      }
      StoreDots(m, dots + i * LcdDots);
    });
  }
  // The machines are given back before any error is raised; otherwise an exception in one hook
  // would leave the whole batch marked as running.
  for (PyMachine* m : b.cores) m->core->Busy.store(false);
  for (std::exception_ptr& e : errors) {
    // The error of the lowest-numbered machine that failed is raised, whatever order they failed
    // in. The frame counts are then not returned.
    if (e) std::rethrow_exception(e);
  }
  return ran;
}

}  // namespace

PYBIND11_MODULE(_zantivar, module) {
  module.doc() = "Zantivar's machines from Python: see docs/python.md";
  {
    const std::string line = VersionLine("zantivar");
    // Takes what lies between the first space and the last character. For "zantivar X.Y" and a
    // newline, 13 characters with the space at 8, that is 13 - 8 - 2 = 3 characters from position
    // 9: "X.Y".
    module.attr("__version__") = line.substr(line.find(' ') + 1, line.size() - line.find(' ') - 2);
  }
  py::tuple buttons(static_cast<std::size_t>(KeyCount));
  // The same order as the columns of the button array that Batch.run takes, so a script can find a
  // column by its name's position here.
  for (int k = 0; k < KeyCount; ++k) buttons[k] = py::str(Buttons[k]);
  module.attr("BUTTONS") = buttons;

  py::class_<MemoryView>(module, "Memory", "The address space as the CPU's bus reads and writes it.")
      .def("__len__", [](const MemoryView&) { return EmuMemorySize; })
      .def("__getitem__",
           [](MemoryView& v, const py::object& index) -> py::object {
             if (py::isinstance<py::slice>(index)) {
               // Read one address at a time in slice order, so a negative step gives the bytes
               // reversed and an empty slice gives empty bytes.
               const std::vector<uint32_t> addresses = SliceAddresses(py::reinterpret_borrow<py::slice>(index));
               std::string bytes(addresses.size(), '\0');
               for (std::size_t i = 0; i < addresses.size(); ++i)
                 bytes[i] = static_cast<char>(ReadMemory(Idle(*v.m).machine(), addresses[i]));
               return py::bytes(bytes);
             }
             return py::int_(ReadMemory(Idle(*v.m).machine(), MemoryIndex(index)));
           })
      .def("__setitem__", [](MemoryView& v, const py::object& index, const py::object& value) {
        if (py::isinstance<py::slice>(index)) {
          const std::vector<uint32_t> addresses = SliceAddresses(py::reinterpret_borrow<py::slice>(index));
          // All values are gathered and counted before the first write, so a bad value or a wrong
          // length changes nothing. The lengths must be equal, since the address space cannot grow
          // or shrink as a bytearray does.
          std::vector<uint8_t> bytes;
          if (std::optional<std::string> b = BytesOf(value)) {
            bytes.assign(b->begin(), b->end());
          } else {
            for (const py::handle x : py::iter(value)) bytes.push_back(static_cast<uint8_t>(BoundedInteger(x, 0xFF, "a byte")));
          }
          if (bytes.size() != addresses.size())
            throw py::value_error(std::to_string(bytes.size()) + " bytes for " + std::to_string(addresses.size()) +
                                  " addresses");
          for (std::size_t i = 0; i < addresses.size(); ++i) WriteMemory(Idle(*v.m).machine(), addresses[i], bytes[i]);
          return;
        }
        WriteMemory(Idle(*v.m).machine(), MemoryIndex(index), static_cast<uint8_t>(BoundedInteger(value, 0xFF, "a byte")));
      });

  auto registers = py::class_<RegisterView>(module, "Registers", "The CPU's registers, by attribute.");
  for (const char* name : RegisterAttributes) {
    // Looked up once at import and not checked, so each entry of RegisterAttributes must be a name
    // FindRegister knows. The getter and setter capture copies, as these locals end with each turn
    // of the loop.
    const CpuRegister reg = *FindRegister(name);
    const std::string attribute = name;
    registers.def_property(
        name, [reg](RegisterView& v) { return ReadRegister(Idle(*v.m).machine().Cpu, reg); },
        [reg, attribute](RegisterView& v, const py::object& value) {
          WriteRegister(Idle(*v.m).machine().Cpu, reg, BoundedInteger(value, RegisterMax(reg), attribute));
        });
  }
  registers.def("__repr__", [](RegisterView& v) {
    std::string text = "Registers(";
    for (const char* name : RegisterAttributes) {
      char part[32];
      // "Registers(" is 10 characters long, so the comma is left out before the first register and
      // put before the ones that follow.
      std::snprintf(part, sizeof part, "%s%s=0x%X", text.size() > 10 ? ", " : "", name,
                    ReadRegister(Idle(*v.m).machine().Cpu, *FindRegister(name)));
      text += part;
    }
    return text + ")";
  });

  py::class_<PyMachine>(module, "Machine", "One machine with a cartridge; see docs/python.md.")
      .def(py::init([](const py::object& cartridge, const py::object& symbols) { return OpenMachine(cartridge, symbols); }),
           py::arg("cartridge"), py::arg("symbols") = py::none())
      .def(
          "run",
          [](py::object self, const py::object& frames) {
            // self comes in as a Python object because the hooks are called with it; the reference
            // also keeps the machine alive for the whole run.
            PyMachine& m = self.cast<PyMachine&>();
            const uint64_t n = FrameCount(frames);
            BusyGuard busy(m);
            // Declared after the guard, so it ends first: the interpreter lock is back before Busy
            // is cleared. The frame count is checked above because that work needs the lock.
            py::gil_scoped_release release;
            return m.RunFrames(self, n);
          },
          py::arg("frames") = 1, "Runs whole frames with the held buttons; returns the frames that ended.")
      .def_property_readonly("frame", [](PyMachine& m) { return Idle(m).core->frame(); })
      .def("reset", [](PyMachine& m) {
        BusyGuard busy(m);
        // A recording starts a new branch from the reset machine: at a frame boundary.
        if (m.core->MovieModeNow() == MovieMode::Recording) AtFrameBoundary(m);
        m.core->Reset();
      })
      .def("press", [](PyMachine& m, const py::object& name) {
        // Changes one key and leaves the others as they are, while assigning to buttons replaces
        // them all.
        m.machine().KeyState[ButtonIndex(name)].store(1, std::memory_order_relaxed);
      })
      .def("release", [](PyMachine& m, const py::object& name) {
        m.machine().KeyState[ButtonIndex(name)].store(0, std::memory_order_relaxed);
      })
      .def_property(
          "buttons", [](PyMachine& m) { return m.HeldButtons(); },
          [](PyMachine& m, const py::object& names) { m.Hold(HeldSet(names)); })
      .def_property_readonly("lcd", &DotsArray)
      .def_property_readonly("screen", &ScreenColours)
      .def("screenshot", &Screenshot, py::arg("path"), py::arg("lcd_only") = false)
      .def_property_readonly("memory", [](py::object self) { return MemoryView{self, &self.cast<PyMachine&>()}; })
      .def_property_readonly("registers",
                             [](py::object self) { return RegisterView{self, &self.cast<PyMachine&>()}; })
      .def_property_readonly("ram",
                             [](py::object self) {
                               PyMachine& m = self.cast<PyMachine&>();
                               // A view of the machine's own memory, not a copy: it follows the
                               // machine as it runs, and writes to it go straight into the array
                               // without passing through WriteMemory. Giving self as the base
                               // keeps the machine alive as long as the view. It ends just before
                               // IoStart.
                               return py::array_t<uint8_t>({py::ssize_t{IoStart - RamStart}}, {py::ssize_t{1}},
                                                           m.machine().EmuMemory + RamStart, self);
                             })
      .def("save_state", [](PyMachine& m) {
        const std::vector<uint8_t> bytes = SaveState(m);
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      })
      .def("load_state", &LoadState, py::arg("data"))
      .def("record_movie", &RecordMovie, py::arg("path"), py::arg("from_power_on") = true,
           "Records the keys of every frame from power-on (or from here) until stop_movie writes the file.")
      .def("play_movie", &PlayMovie, py::arg("path"),
           "Puts the machine at the movie's start; the next frames run with its keys.")
      .def("stop_movie", &StopMovie, "Ends the recording (writing its file) or the playing movie.")
      .def_property_readonly("movie", &MovieModeName)
      .def_property_readonly("movie_frame", [](PyMachine& m) { return Idle(m).core->MovieFrame(); })
      .def_property_readonly("symbols", &Symbols)
      .def("address_of", &AddressOf, py::arg("label"))
      .def(
          "on_address",
          [](PyMachine& m, const py::object& where, const py::object& callback) {
            if (!PyCallable_Check(callback.ptr())) throw py::type_error("the hook's callback is not callable");
            // The callback and the address are checked before the hook is added, so a refused call
            // leaves no hook without a callable. The handle ties the core's hook to its entry in
            // hooks.
            const uint32_t address = HookAddress(m, where);
            const int handle = Idle(m).core->AddHook(address);
            m.hooks[handle] = callback;
            return handle;
          },
          py::arg("address_or_label"), py::arg("callback"))
      .def("remove_hook",
           [](PyMachine& m, int handle) {
             // The core decides whether the handle exists; an unknown one raises before the map is
             // touched. A hook may remove itself here, because RunFrames holds its own reference
             // to the callable.
             if (!Idle(m).core->RemoveHook(handle)) throw py::value_error(std::to_string(handle) + " is not a hook of this machine");
             m.hooks.erase(handle);
           })
      .def_property_readonly("unimplemented", &Unimplemented)
      .def(py::pickle(
          [](PyMachine& m) {
            // Refuses a running machine and one inside a frame, so neither can be pickled. Hooks
            // and any movie are not part of the tuple, and the copy starts without them.
            const std::vector<uint8_t> state = SaveState(m);
            py::list symbols;
            for (const Symbol& s : m.core->symbols().symbols()) symbols.append(py::make_tuple(s.name, s.address));
            py::list held;
            for (int k = 0; k < KeyCount; ++k)
              if (m.machine().KeyState[k].load(std::memory_order_relaxed)) held.append(py::str(Buttons[k]));
            // The order of these seven items is the format the function below reads by index. The
            // leading 1 is checked there, so a changed layout needs another number.
            return py::make_tuple(1, py::bytes(m.core->image()),
                                  py::bytes(reinterpret_cast<const char*>(state.data()), state.size()), symbols, held,
                                  m.core->frame(), Unimplemented(m));
          },
          [](const py::tuple& t) {
            if (t.size() != 7 || t[0].cast<int>() != 1) throw py::value_error("not a pickled zantivar.Machine");
            std::vector<Symbol> symbols;
            for (const py::handle s : t[3]) {
              py::tuple pair = py::reinterpret_borrow<py::tuple>(s);
              // The tuple holds name then address, while Symbol takes the address first, hence the
              // swapped indices.
              symbols.push_back(Symbol{pair[1].cast<uint32_t>(), pair[0].cast<std::string>()});
            }
            auto m = MakeMachine(t[1].cast<std::string>(), SymbolTable(std::move(symbols)));
            // The state goes in first; the held buttons, frame number and counters follow, so that
            // loading the state cannot overwrite them.
            LoadState(*m, t[2]);
            m->Hold(HeldSet(t[4]));
            m->core->SetFrame(t[5].cast<uint64_t>());
            for (const auto& [code, n] : t[6].cast<py::dict>())
              m->machine().UnimplementedCounts[code.cast<uint32_t>() & 0xFFFF] = n.cast<uint32_t>();
            return m;
          }))
      .def("__repr__", [](PyMachine& m) {
        return "<zantivar.Machine frame " + std::to_string(m.core->frame()) + ", PC 0x" +
               [&] {
                 char pc[8];
                 // At least five hexadecimal digits, padded with zeros: a PC of 0x9A is shown as
                 // 0x0009A.
                 std::snprintf(pc, sizeof pc, "%05X", m.machine().Cpu.PC);
                 return std::string(pc);
               }() +
               ">";
      });

  py::class_<PyBatch>(module, "Batch", "Machines stepped together on a pool of threads; see docs/python.md.")
      .def(py::init(&MakeBatch), py::arg("cartridge"), py::arg("count") = py::none(),
           py::arg("threads") = py::none())
      .def("run", &RunBatch, py::arg("frames") = 1, py::arg("buttons") = py::none(),
           "Runs every machine frames frames; returns the frames each one ran.")
      .def_property_readonly("lcd", [](PyBatch& b) { return b.lcd; })
      .def_property_readonly("threads", [](PyBatch& b) { return b.pool->threads(); })
      .def("__len__", [](PyBatch& b) { return b.machines.size(); })
      .def("__getitem__", [](PyBatch& b, long long i) {
        const long long n = static_cast<long long>(b.machines.size());
        // Counts from the end like a list: with 4 machines, -1 becomes 3, while -5 becomes -1 and
        // raises. The IndexError is also what ends a Python for loop over the batch.
        if (i < 0) i += n;
        if (i < 0 || i >= n) throw py::index_error("the batch has " + std::to_string(n) + " machines");
        return b.machines[static_cast<std::size_t>(i)];
      });
}
