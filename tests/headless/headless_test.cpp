// SPDX-License-Identifier: MIT
// zantivar-headless as scripts use it: small images built here, run through the program,
// and its state dump, pictures, held keys and exit codes read back.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "display/skin.h"
#include "files/file_test_util.h"

namespace fs = std::filesystem;

namespace {

// ---- A small JSON reader: objects, strings and non-negative integers are all the dump has ----

struct Json;
using JsonObject = std::map<std::string, Json>;
// The variant names JsonObject, a map of the still incomplete Json, so an object can hold further
// objects. A default Json is the integer 0. The accessors check the kind: asking for another one
// throws std::bad_variant_access, and operator[] throws std::out_of_range for a missing key. A
// test that reads a wrong or absent field therefore fails by exception instead of going on with a
// made-up value.
struct Json {
  std::variant<long long, std::string, JsonObject> value;
  long long Int() const { return std::get<long long>(value); }
  const std::string& Str() const { return std::get<std::string>(value); }
  const JsonObject& Obj() const { return std::get<JsonObject>(value); }
  const Json& operator[](const std::string& key) const { return Obj().at(key); }
};

// A recursive descent reader: Value looks at the first character and calls String, itself or the
// digit scan, and every step moves the shared position at_ forward. A false result leaves at_ and
// the output half done, so a reader serves for one Read and is then dropped.
class JsonReader {
 public:
  // Keeps a reference, not a copy. Passing a temporary works only when Read is called in the same
  // full expression, as in JsonReader(Slurp(file)).Read(dump), because the temporary string dies
  // at its end.
  explicit JsonReader(const std::string& text) : text_(text) {}
  // False if the text is not one well-formed value of the kinds above.
  bool Read(Json& out) {
    if (!Value(out)) return false;
    Space();
    // Anything but white space after the value is an error, so a dump followed by stray output,
    // such as "{} x", is refused.
    return at_ == text_.size();
  }

 private:
  // The cast matters: isspace and isdigit are undefined for negative values, which a plain char
  // can hold for bytes of 0x80 and up.
  void Space() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // Skips white space, then takes c if it comes next. On false the white space stays consumed,
  // which changes nothing between tokens, so a caller may go on to try another character, as Value
  // does with ',' and then '}'.
  bool Eat(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Reads a quoted string without support for escapes: the first quote found after the opening one
  // ends it.
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    std::size_t end = text_.find('"', at_);
    if (end == std::string::npos) return false;
    out = text_.substr(at_, end - at_);
    if (out.find('\\') != std::string::npos) return false;
    at_ = end + 1;
    return true;
  }
  // Stores into out only once a value of one kind is complete. The object branch calls back into
  // Value for its members, so the nesting depth is bounded only by the stack.
  bool Value(Json& out) {
    Space();
    if (at_ >= text_.size()) return false;
    if (text_[at_] == '"') {
      std::string s;
      if (!String(s)) return false;
      out.value = s;
      return true;
    }
    if (text_[at_] == '{') {
      ++at_;
      JsonObject object;
      // The empty object is handled first because the loop below demands at least one member.
      if (!Eat('}')) {
        do {
          std::string key;
          Json member;
          // The order of these calls is the grammar: key, colon, value. The last test refuses a
          // repeated key, which emplace would otherwise drop silently. After a trailing comma, as
          // in {"a":1,}, String meets the brace and fails, so that form is refused too.
          if (!String(key) || !Eat(':') || !Value(member) || object.count(key)) return false;
          object.emplace(key, std::move(member));
        } while (Eat(','));
        if (!Eat('}')) return false;
      }
      out.value = std::move(object);
      return true;
    }
    std::size_t start = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    // No digit at all means some other kind of text, such as -1 or true. For 1.5 the digits give 1
    // and the rest, ".5", is refused by whoever called: the object loop finds neither ',' nor '}',
    // and Read finds text left over.
    if (at_ == start) return false;
    // A number too large for long long makes stoll throw std::out_of_range rather than return
    // false.
    out.value = std::stoll(text_.substr(start, at_ - start));
    return true;
  }
  const std::string& text_;
  std::size_t at_ = 0;
};

// Collects the field names as a set, so that a test can compare them with an exact list: a field
// too many fails it just like one too few.
std::set<std::string> Keys(const Json& j) {
  std::set<std::string> keys;
  for (const auto& [k, v] : j.Obj()) keys.insert(k);
  return keys;
}

// ---- PNG reading through libpng ----

struct Picture {
  int width = 0, height = 0;
  // Three bytes a dot in the order red, green, blue, row after row from the top with no padding
  // between rows.
  std::vector<uint8_t> rgb;
  // Gives the dot as 0xRRGGBB. The coordinates are not checked, so callers keep them inside width
  // and height. In a picture 96 wide, dot (1, 2) starts at byte (2 * 96 + 1) * 3 = 579.
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

// Uses libpng's simplified interface in its two steps: the first reads the header and gives the
// size, the second fills the buffer. On false the picture may already have a new size and unfilled
// bytes, so callers assert the result before looking at it.
bool ReadPng(const fs::path& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Has to be set before PNG_IMAGE_SIZE below, which works out the bytes from the format as well
  // as the size. Whatever the file stores, libpng converts it to 8-bit RGB.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // The row stride of 0 asks for rows packed without gaps, the layout that Picture::At counts on.
  bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// ---- Images ----

// An image whose code starts at 0x009A; everything else 0.
std::vector<uint8_t> ImageWithCode(std::initializer_list<uint8_t> code) {
  // 0x2100 bytes leave ample room after 0x9A for the short programs here; the copy below does not
  // check the length.
  std::vector<uint8_t> image(0x2100, 0);
  std::size_t at = 0x9A;
  for (uint8_t b : code) image[at++] = b;
  return image;
}

// The low area filled with 0x7C, an opcode that is never carried out and does not skip
// its operand: each one counts once and moves on by a byte.
std::vector<uint8_t> ImageOfUnimplemented() { return std::vector<uint8_t>(0x1000, 0x7C); }

// Copies the key register into 0x1500 over and over:
//   LD BR,#20; LD HL,#1500; loop: LD A,[BR:52]; LD [HL],A; JRS loop
std::vector<uint8_t> ImageCopyingKeys() {
  // Operands of two bytes come low byte first, so C5 00 15 loads 0x1500. The jump's distance
  // counts from its own operand byte: FC sits at 0xA3 and means -4, which gives 0x9F, where the 44
  // 52 of the loop starts. Adding an instruction inside the loop means changing that distance.
  return ImageWithCode({0xB4, 0x20, 0xC5, 0x00, 0x15, 0x44, 0x52, 0x68, 0xF1, 0xFC});
}

// Turns on the bitmap display with dots (0, 0..7) dark, sets the contrast to 32 and the
// 8-bit timer running, then spins:
//   LD BR,#20; LD [BR:80],#08; LD [BR:81],#01; LD [BR:FE],#81; LD [BR:FF],#20;
//   LD [BR:40],#01; LD HL,#1000; LD [HL],#FF; loop: JRS loop
std::vector<uint8_t> ImageDrawing() {
  // The contrast takes two writes: 0x81 to [BR:FE] and then the value 0x20 to [BR:FF]. The final
  // F1 stands 22 bytes after 0x9A and FF means -1 from its operand, back onto the F1 itself. A
  // test checks PC against that 22, so a longer program here changes the number there.
  return ImageWithCode({0xB4, 0x20, 0xDD, 0x80, 0x08, 0xDD, 0x81, 0x01, 0xDD, 0xFE, 0x81, 0xDD, 0xFF, 0x20, 0xDD,
                        0x40, 0x01, 0xC5, 0x00, 0x10, 0xB5, 0xFF, 0xF1, 0xFF});
}

// The status starts at -1, which no case in these tests expects, so a run that gave no exit code
// cannot pass for a good one.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// Gives each test a directory of its own, and runs the program as a separate process. Start goes
// through the shell and keeps exit code, stdout and stderr; RunForState builds on it, adding the
// image file and the parsed dump. Tests that need several runs reuse the same directory, so files
// of an earlier run stay there until overwritten or removed.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests apart when a runner starts several of
    // them at the same time.
    dir_ = fs::temp_directory_path() /
           ("zantivar-headless-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process may have had the same id and died before TearDown, so whatever it left
    // goes first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates or replaces the file. The stream closes on return, so the bytes are on file before a
  // program is started on the path. An empty vector gives an empty file, which several tests use
  // as the smallest image.
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / name;
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // A file that is missing or cannot be opened gives an empty string, not an error. Two missing
  // files therefore compare equal, which is why the comparing tests also check that the text is
  // not empty.
  static std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Runs the program with the arguments (each quoted for the shell).
  RunResult Start(const std::vector<std::string>& args) {
    // ZANTIVAR_HEADLESS has to be a string literal, since it is joined to its neighbours while
    // compiling. The single quotes keep blanks and double quotes in an argument whole, but an
    // argument must not contain a single quote itself; batch lines use Quoted, which copes with
    // one.
    std::string command = "'" ZANTIVAR_HEADLESS "'";
    for (const std::string& a : args) command += " '" + a + "'";
    // Both files are rewritten by the next Start, so their text is copied into the result before
    // returning.
    command += " >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    int raw = std::system(command.c_str());
    RunResult run;
    // std::system returns a wait status, not an exit code. Only a normal exit has a code to take
    // out of it.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(dir_ / "stdout");
    run.err = Slurp(dir_ / "stderr");
    return run;
  }
  // Runs the image with --state and the extra arguments; returns the parsed dump.
  Json RunForState(const std::vector<uint8_t>& image, std::vector<std::string> args) {
    fs::path rom = Write("image.min", image);
    fs::path state = dir_ / "state.json";
    // The image goes before the caller's options and the state file after them. The file names are
    // fixed, so a second call within a test overwrites the image and the dump of the first; the
    // parsed Json returned earlier is not affected.
    args.insert(args.begin(), rom.string());
    args.push_back("--state");
    args.push_back(state.string());
    RunResult run = Start(args);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns nothing.
    // After a failure here the dump may still be the default integer, and the caller's first field
    // access then throws.
    EXPECT_EQ(run.status, 0) << run.err;
    Json dump;
    std::string text = Slurp(state);
    EXPECT_TRUE(JsonReader(text).Read(dump)) << text.substr(0, 200);
    return dump;
  }
  // Two hex digits stand for one byte, so byte n starts at character 2n. For "ram" the index is
  // the address minus 0x1000, where the dump begins: 0x2052 is index 0x1052. An index past the end
  // of the text makes substr throw.
  static std::string HexByte(const Json& dump, const char* field, std::size_t index) {
    return dump[field].Str().substr(index * 2, 2);
  }

  fs::path dir_;
};

// One table of command lines with their exit codes: 0 for a finished run, 1 when a file cannot be
// read or written, 2 for a command line that makes no sense. The expected text is only the start
// of stderr, so that paths and the usage text need not be spelled out.
TEST_F(HeadlessTest, ExitCodesAndMessages) {
  // An empty file counts as an image: the first two rows expect status 0 with it, one of them
  // without running a frame.
  fs::path rom = Write("zero.min", {});
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* stderrStart;
  };
  const std::string missing = (dir_ / "no-such.min").string();
  const Case cases[] = {
      {{rom.string(), "--frames", "2"}, 0, ""},
      {{"--frames", "0", rom.string(), "--speed"}, 0, ""},
      {{missing}, 1, "Cant open file!\n"},
      {{dir_.string()}, 1, "Cant open file!\n"},  // a directory is not an image
      // Bad usage: the reason, then the usage.
      {{}, 2, "zantivar-headless: no ROM named\nusage:"},
      {{rom.string(), rom.string()}, 2, "zantivar-headless: more than one ROM: '"},
      {{rom.string(), "--frames"}, 2, "zantivar-headless: --frames needs a value (N)\nusage:"},
      {{rom.string(), "--frames", "x"}, 2, "zantivar-headless: --frames: 'x' is not a number from 0 to 1000000000\nusage:"},
      {{rom.string(), "--frames", "-1"}, 2, "zantivar-headless: --frames: '-1' is not a number"},
      {{rom.string(), "--frames", "+5"}, 2, "zantivar-headless: --frames: '+5' is not a number"},
      {{rom.string(), "--frames", " 5"}, 2, "zantivar-headless: --frames: ' 5' is not a number"},
      {{rom.string(), "--frames", "1000000001"}, 2, "zantivar-headless: --frames: '1000000001' is not a number"},
      {{rom.string(), "--frames", "99999999999999999999999"}, 2, "zantivar-headless: --frames: '9999"},
      {{rom.string(), "--grey", "maybe"}, 2, "zantivar-headless: --grey: 'maybe' is neither on nor off\nusage:"},
      {{rom.string(), "--zoom", "3"}, 2, "zantivar-headless: --zoom: '3' is neither 1 nor 2\nusage:"},
      {{rom.string(), "--hold", "Jump:0-1"}, 2, "zantivar-headless: --hold: 'Jump' is not a button"},
      {{rom.string(), "--hold", "A:5-2"}, 2, "zantivar-headless: --hold: the first frame 5 comes after the last 2\n"},
      {{rom.string(), "--hold", "A:1"}, 2, "zantivar-headless: --hold: 'A:1' is not NAME:FIRST-LAST\n"},
      {{rom.string(), "--hold", "a:0-1"}, 2, "zantivar-headless: --hold: 'a' is not a button"},
      {{rom.string(), "--hold", "A:0-1000000001"}, 2, "zantivar-headless: --hold: '1000000001' is not a number"},
      {{rom.string(), "--fast"}, 2, "zantivar-headless: unknown option '--fast'\nusage:"},
      {{rom.string(), "--state", ""}, 2, "zantivar-headless: --state: needs a file name\n"},
      {{rom.string(), "--pace-report", "1"}, 2, "zantivar-headless: --pace-report: '1' is not a number from 2 to 216000"},
      {{rom.string(), "--pace-report", "x"}, 2, "zantivar-headless: --pace-report: 'x' is not a number"},
      // Once reserved 8 GB for the frame starts and aborted.
      {{rom.string(), "--pace-report", "1000000000"}, 2, "zantivar-headless: --pace-report: '1000000000' is not"},
      {{missing, "--zoom", "7"}, 2, "zantivar-headless: --zoom"},  // usage is checked before the image
      {{"--", "--frames"}, 1, "Cant open file!\n"},  // after "--" a name, not an option
      {{rom.string(), "--state", (dir_ / "no-dir" / "s.json").string()}, 1, "Unable to write to "},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    RunResult run = Start(c.args);
    EXPECT_EQ(run.status, c.status);
    // Comparing only as many characters as the expected start has. An empty expectation matches
    // any text, so status 0 needs the separate check below that nothing was printed.
    EXPECT_EQ(run.err.substr(0, std::string(c.stderrStart).size()), c.stderrStart) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
    }
    if (c.status == 2) {  // one line of reason, then the usage
      // The position after the first line break must be where the usage begins, so a reason spread
      // over two lines fails. For the row without arguments it is "zantivar-headless: no ROM
      // named", a line break, and at once the usage.
      EXPECT_EQ(run.err.find('\n') + 1, run.err.find("usage: zantivar-headless ROM")) << run.err;
    }
  }
}

// The outputs and the image at paths that are not plain files: nothing is deleted,
// truncated or waited for.
TEST_F(HeadlessTest, PathsThatAreNotPlainFiles) {
  using file_test::KindAt;
  const fs::path rom = Write("zero.min", {});
  const std::string d = dir_.string();
  // One path of an unusual kind: make puts it there, the program runs, and check looks at what
  // became of it. Either function may be empty, as for /dev/zero, which exists already and needs
  // no check.
  struct Row {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> args;
    int status;
    std::string message;
    std::function<void()> check;
  };
  const Row rows[] = {
      {"--state a directory: refused, the directory kept", [&] { fs::create_directory(d + "/st"); },
       {rom.string(), "--frames", "1", "--state", d + "/st"}, 1, "Unable to write to " + d + "/st\n",
       [&] { EXPECT_EQ(KindAt(d + "/st"), "dir"); }},
      {"--lcd a FIFO: refused at once, the FIFO kept", [&] { ::mkfifo((d + "/lcd.png").c_str(), 0644); },
       {rom.string(), "--frames", "1", "--lcd", d + "/lcd.png"}, 1, "Unable to write to ",
       [&] { EXPECT_EQ(KindAt(d + "/lcd.png"), "fifo"); }},
      {"--screenshot a symbolic link: written through, the link kept",
       [&] { fs::create_symlink("real.png", d + "/shot.png"); },
       {rom.string(), "--frames", "1", "--screenshot", d + "/shot.png"}, 0, "",
       [&] {
         EXPECT_EQ(KindAt(d + "/shot.png"), "link");
         // A PNG file starts with the byte 0x89 followed by the letters PNG, hence the offset of
         // 1. The link's target did not exist before the run, so finding it shows that the program
         // wrote through the link.
         EXPECT_EQ(Slurp(d + "/real.png").substr(1, 3), "PNG");
       }},
      {"the image a FIFO with no writer: not opened, at once", [&] { ::mkfifo((d + "/rom.min").c_str(), 0644); },
       {d + "/rom.min"}, 1, "Cant open file!\n", nullptr},
      {"the image /dev/zero: not opened", nullptr, {"/dev/zero"}, 1, "Cant open file!\n", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.make) row.make();
    const auto run = file_test::RunProgram(ZANTIVAR_HEADLESS, row.args);
    EXPECT_EQ(run.status, row.status) << run.err;
    // An empty message is found at position 0 of any text, so for the row that succeeds this holds
    // by itself and the status and check do the work.
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    if (row.check) row.check();
  }
}

// An output that names a file the run reads, or another output of the run, is refused
// before anything runs, and every file stays as it was.
TEST_F(HeadlessTest, OutputsThatNameTheirOwnInputsAreRefused) {
  const std::string d = dir_.string();
  const std::vector<uint8_t> image = ImageDrawing();
  // The messages use $ for the test's directory, whose name is only known at run time; withDir
  // fills it in.
  struct Case {
    std::vector<std::string> args;  // after the image
    const char* message;            // after "zantivar-headless: "
  };
  const std::string rom = d + "/g.min";
  const Case cases[] = {
      {{"--state", rom}, "--state '$/g.min' names the same file as the ROM '$/g.min'"},
      {{"--lcd", rom}, "--lcd '$/g.min' names the same file as the ROM"},
      {{"--screenshot", d + "/./g.min"}, "--screenshot '$/./g.min' names the same file as the ROM"},
      {{"--save-state", d + "/link.min"}, "--save-state '$/link.min' names the same file as the ROM"},
      {{"--trace", rom}, "--trace '$/g.min' names the same file as the ROM"},
      {{"--state", d + "/g.sym"}, "--state '$/g.sym' names the same file as the symbols beside the ROM '$/g.sym'"},
      {{"--symbols", d + "/other.sym", "--trace", d + "/other.sym"}, "--trace '$/other.sym' names the same file as --symbols"},
      {{"--load-state", d + "/g.st", "--lcd", d + "/g.st"}, "--lcd '$/g.st' names the same file as --load-state '$/g.st'"},
      {{"--lcd", d + "/a.png", "--screenshot", d + "/sub/../a.png"},
       "--lcd '$/a.png' names the same file as --screenshot '$/sub/../a.png'"},
      {{"--state", d + "/s.json", "--save-state", d + "/s.json"}, "--save-state '$/s.json' names the same file as --state"},
  };
  // Replaces each $ by the directory and goes on searching behind the inserted text, so a $ inside
  // the directory's own name would not be replaced again.
  auto withDir = [&](std::string text) {
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + d.size()))
      text.replace(at, 1, d);
    return text;
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // Every case starts from the same fresh files, so one that did get overwritten could not
    // affect the cases after it. The subdirectory is there for the path sub/../a.png, which
    // resolves only when sub exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    Write("g.min", image);
    // No option names this file: it is read because it lies beside g.min under the same stem. That
    // is why an output of this name has to be refused even without --symbols.
    Write("g.sym", {'0', '0', '0', '0', '9', 'A', ' ', 's', 't', 'a', 'r', 't', '\n'});
    Write("other.sym", {'0', '0', '0', '0', '9', 'A', ' ', 'g', 'o', '\n'});
    fs::create_symlink("g.min", dir_ / "link.min");
    // A state of this cartridge to load, made by a run of its own.
    ASSERT_EQ(Start({rom, "--frames", "1", "--save-state", d + "/g.st"}).status, 0);
    const std::string stateBefore = Slurp(dir_ / "g.st");
    std::vector<std::string> args = {rom, "--frames", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = Start(args);
    EXPECT_EQ(run.status, 2);
    // rfind with position 0 asks whether the text starts with the message. Cutting stderr at the
    // first line break first makes sure that the whole message is on the first line.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')).rfind("zantivar-headless: " + withDir(c.message), 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: zantivar-headless ROM"), std::string::npos);
    // The inputs are compared byte for byte and the new outputs must not exist, so a refusal that
    // came only after an output had been opened and emptied would show here.
    EXPECT_EQ(Slurp(dir_ / "g.min"), std::string(image.begin(), image.end()));
    EXPECT_EQ(Slurp(dir_ / "g.sym"), "00009A start\n");
    EXPECT_EQ(Slurp(dir_ / "other.sym"), "00009A go\n");
    EXPECT_EQ(Slurp(dir_ / "g.st"), stateBefore);
    EXPECT_FALSE(fs::exists(dir_ / "a.png"));
    EXPECT_FALSE(fs::exists(dir_ / "s.json"));
  }
}

// On a full file system the three outputs fail, and each keeps its older content whole.
TEST_F(HeadlessTest, AFullDiskKeepsThePreviousOutputs) {
  file_test::FullFileSystem full;
  // When the small file system cannot be set up, the test is skipped with the reason given instead
  // of failing.
  if (!full.Skipped().empty()) GTEST_SKIP() << full.Skipped();
  const fs::path rom = Write("zero.min", {});
  const char* names[] = {"st.json", "shot.png", "lcd.png"};
  // The older files have to be written before Fill, while there is still room for them.
  for (const char* name : names) ASSERT_TRUE(file_test::PutFile(full / name, std::string("older ") + name));
  ASSERT_TRUE(full.Fill());
  const auto run = file_test::RunProgram(ZANTIVAR_HEADLESS, {rom.string(), "--frames", "1", "--state", full / "st.json",
                                                             "--screenshot", full / "shot.png", "--lcd", full / "lcd.png"});
  EXPECT_EQ(run.status, 1);
  // Looking for a message about each of the three files also shows that a failed output does not
  // keep the program from trying the next.
  for (const char* name : names) {
    EXPECT_NE(run.err.find("Unable to write to " + full / name), std::string::npos) << run.err;
    EXPECT_EQ(file_test::FileText(full / name), std::string("older ") + name);
  }
}

TEST_F(HeadlessTest, StateDumpHasExactlyTheFieldsAndTheMachineAfterOneFrame) {
  // The image reaches up to 0x1000 and the code starts at 0x9A, which leaves 4096 - 154 = 3,942
  // bytes of 0x7C. The other 154 of the frame's 4,096 instructions run in RAM from 0x1000, one
  // byte each, so PC ends at 0x109A.
  Json dump = RunForState(ImageOfUnimplemented(), {"--frames", "1"});
  EXPECT_EQ(Keys(dump), (std::set<std::string>{"frames", "cpu", "LcdContrast", "LcdCommandLatch", "TimerSliceCount",
                                                "ram", "lcd_pixels", "lcd_colours", "unimplemented"}));
  EXPECT_EQ(Keys(dump["cpu"]),
            (std::set<std::string>{"BA", "HL", "IX", "IY", "BR", "SC", "SP", "PC", "CpuEnabled"}));
  EXPECT_EQ(dump["frames"].Int(), 1);
  // 4,096 instructions from 0x009A: 3,942 of them 0x7C in the low area, the rest in RAM.
  EXPECT_EQ(dump["cpu"]["PC"].Int(), 0x9A + 4096);
  EXPECT_EQ(dump["cpu"]["SP"].Int(), 0x2000);
  EXPECT_EQ(dump["cpu"]["CpuEnabled"].Int(), 1);
  EXPECT_EQ(dump["unimplemented"]["7C"].Int(), 3942);
  EXPECT_EQ(dump["LcdContrast"].Int(), 31);
  // A frame has 128 timer slices. The tests that count 8-bit and 24-bit timer steps build on the
  // same figure.
  EXPECT_EQ(dump["TimerSliceCount"].Int(), 128);

  const std::string& ram = dump["ram"].Str();
  // 4,352 bytes are 0x1100, the addresses 0x1000 to 0x20FF, so the registers from 0x2000 are part
  // of this text. Asserted, because the byte lookups below would throw on a shorter one.
  ASSERT_EQ(ram.size(), 4352u * 2);
  EXPECT_EQ(ram.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Bits of this register are 1 while a key is up, so with nothing held the byte is ff.
  EXPECT_EQ(HexByte(dump, "ram", 0x2052 - 0x1000), "ff");  // the key register's byte
  EXPECT_EQ(HexByte(dump, "ram", 0x208A - 0x1000), "10");  // the last slice was in the second half

  // The display is off: every dot clear, and on the first frame with grey emulation every
  // clear dot is the middle shade (the previous frame counts as dark).
  const std::string& pixels = dump["lcd_pixels"].Str();
  // 96 x 64 dots make 6,144, with two hex digits for each pixel and six for each colour.
  ASSERT_EQ(pixels.size(), 6144u * 2);
  // With the display off each pixel byte is ff. Once a program has turned it on, dark dots read 00
  // and clear ones 01, as the drawing test below checks.
  EXPECT_EQ(pixels, std::string(6144 * 2, 'f'));
  const std::string& colours = dump["lcd_colours"].Str();
  ASSERT_EQ(colours.size(), 6144u * 6);
  std::string middle;
  for (int i = 0; i < 6144; ++i) middle += "728971";
  EXPECT_EQ(colours, middle);
}

TEST_F(HeadlessTest, GreyOffAndLaterFramesShowTheClearColour) {
  std::string light;
  for (int i = 0; i < 6144; ++i) light += "8ead92";
  // Without grey emulation a frame is not mixed with the one before it, so already the first frame
  // shows the clear colour instead of the middle shade.
  Json off = RunForState(ImageOfUnimplemented(), {"--frames", "1", "--grey", "off"});
  EXPECT_EQ(off["lcd_colours"].Str(), light);
  // A zero image runs all-zero memory: with grey on the second frame compares clear with clear.
  Json second = RunForState(std::vector<uint8_t>{}, {"--frames", "2", "--grey", "on"});
  EXPECT_EQ(second["lcd_colours"].Str(), light);
}

// Compares two pictures with two independent sources: the screenshot with the skin's own pixels
// around the LCD, and the LCD picture with the colours in the state dump. The display stays off
// and grey is off, so every LCD dot has the one known colour 0x8EAD92.
TEST_F(HeadlessTest, ScreenshotIsTheSkinWithTheLcdAtEitherZoomAndTheLcdPictureMatchesTheDump) {
  const uint32_t* skin = SkinPicture();
  for (int zoom : {1, 2}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    fs::path shot = dir_ / "shot.png";
    fs::path lcd = dir_ / "lcd.png";
    Json dump = RunForState(ImageOfUnimplemented(), {"--frames", "1", "--zoom", std::to_string(zoom), "--grey",
                                                     "off", "--screenshot", shot.string(), "--lcd", lcd.string()});
    Picture screen, dots;
    ASSERT_TRUE(ReadPng(shot, screen));
    ASSERT_TRUE(ReadPng(lcd, dots));
    // Zoom 1 is the full 500 x 600 picture and zoom 2 the one of half the size, so here a larger
    // number means a smaller picture.
    ASSERT_EQ(screen.width, 500 / zoom);
    ASSERT_EQ(screen.height, 600 / zoom);
    ASSERT_EQ(dots.width, 96);
    ASSERT_EQ(dots.height, 64);

    const int left = zoom == 1 ? 152 : 76, top = zoom == 1 ? 156 : 78;
    // The LCD is doubled at zoom 1 and plain at zoom 2, which 3 - zoom expresses. Zoom 1 covers x
    // 152 to 343 and y 156 to 283; zoom 2 covers x 76 to 171 and y 78 to 141. The right and bottom
    // limits are exclusive.
    const int right = left + 96 * (3 - zoom), bottom = top + 64 * (3 - zoom);
    int mismatches = 0;
    for (int y = 0; y < screen.height; ++y) {
      for (int x = 0; x < screen.width; ++x) {
        bool inLcd = x >= left && x < right && y >= top && y < bottom;
        // At zoom 2 the expected picture takes every second pixel of every second skin row: dot
        // (10, 20) is skin pixel (20, 40), index 40 * 500 + 20 = 20020.
        uint32_t expected = inLcd ? 0x8EAD92 : skin[(y * zoom) * 500 + x * zoom];
        // Counted and checked once after the loops, so a wrong picture gives one failure and not
        // up to 300,000 of them.
        mismatches += screen.At(x, y) != expected;
      }
    }
    EXPECT_EQ(mismatches, 0);

    std::string fromPng;
    char hex[8];
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 96; ++x) {
        // Six digits with leading zeros, the form in which the dump writes a colour, so that both
        // can be compared as one long string.
        std::snprintf(hex, sizeof hex, "%06x", dots.At(x, y));
        fromPng += hex;
      }
    }
    EXPECT_EQ(fromPng, dump["lcd_colours"].Str());
  }
}

TEST_F(HeadlessTest, ProgramDrawsSetsTheContrastAndRunsTheTimer) {
  Json dump = RunForState(ImageDrawing(), {"--frames", "3", "--grey", "off"});
  EXPECT_EQ(dump["LcdCommandLatch"].Int(), 0x81);
  EXPECT_EQ(dump["LcdContrast"].Int(), 0x20);
  // The program loads 0x20 into BR, but the dump gives the base address it stands for, 0x2000.
  EXPECT_EQ(dump["cpu"]["BR"].Int(), 0x2000);
  EXPECT_EQ(dump["cpu"]["HL"].Int(), 0x1000);
  EXPECT_EQ(dump["cpu"]["PC"].Int(), 0x9A + 22);  // spinning on the JRS
  // 3 x 128 = 384 = 0x180, of which the 8-bit counter keeps 0x80. The timer is turned on so early
  // in the first frame that no slice is missed.
  EXPECT_EQ(HexByte(dump, "ram", 0x2041 - 0x1000), "80");  // 3 x 128, wrapped
  EXPECT_TRUE(dump["unimplemented"].Obj().empty());
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      // The byte FF stored at 0x1000 is the top of the leftmost column: its eight bits are the
      // dots (0, 0) to (0, 7).
      bool dark = x == 0 && y < 8;
      std::size_t i = static_cast<std::size_t>(y * 96 + x);
      ASSERT_EQ(HexByte(dump, "lcd_pixels", i), dark ? "00" : "01") << x << "," << y;
      // Contrast 32: dark dots at weight 31, clear ones at weight 1.
      ASSERT_EQ(dump["lcd_colours"].Str().substr(i * 6, 6), dark ? "4c5744" : "8baa8f") << x << "," << y;
    }
  }
}

// Frames count from 0, so --frames 5 runs frames 0 to 4 and the byte at 0x1500 shows the keys of
// frame 4. A held button has its bit at 0: A alone gives fe, bit 0 cleared. B and Power clear bits
// 1 and 7 and give ff - 82 = 7d. Left, Right, Up, Down and C clear bits 2 to 6 and give ff - 7c =
// 83.
TEST_F(HeadlessTest, HeldKeysAreDownFromTheirFirstFrameThroughTheirLast) {
  struct Case {
    std::vector<std::string> holds;
    const char* keyRegister;  // as the program last copied it, in the final frame 4
  };
  const Case cases[] = {
      {{}, "ff"},
      {{"A:0-4"}, "fe"},
      {{"A:0-3"}, "ff"},  // let go before frame 4
      {{"A:4-9"}, "fe"},  // pressed before frame 4
      {{"A:5-9"}, "ff"},
      {{"A:0-3", "A:4-4"}, "fe"},  // back to back: still down
      {{"A:4-4", "A:0-3"}, "fe"},
      // Holds of one button add up: nested, overlapping, in either order.
      {{"A:0-9", "A:1-2"}, "fe"},
      {{"A:1-2", "A:0-9"}, "fe"},
      {{"A:0-2", "A:1-4"}, "fe"},
      {{"A:0-1", "A:2-3"}, "ff"},  // a gap: let go at frame 4
      {{"B:2-6", "Power:4-4", "Shake:0-9"}, "7d"},  // Shake has no bit
      {{"Left:0-9", "Right:0-9", "Up:0-9", "Down:0-9", "C:0-9"}, "83"},
  };
  for (const Case& c : cases) {
    // The image is missing here on purpose: RunForState puts it in front of these arguments.
    std::vector<std::string> args{"--frames", "5"};
    std::string joined;
    for (const std::string& h : c.holds) {
      args.push_back("--hold");
      args.push_back(h);
      joined += h + " ";
    }
    SCOPED_TRACE(joined);
    Json dump = RunForState(ImageCopyingKeys(), args);
    // The program copies the register over and over, so the byte in RAM reflects the last frame
    // run.
    EXPECT_EQ(HexByte(dump, "ram", 0x1500 - 0x1000), c.keyRegister);
  }
}

// ---- The bundled cartridges ----

// The dots of cell (column, row) of the LCD, from the dump's pixel hex: true where all 64
// are dark, false where all are clear; fails the test when the cell is mixed.
bool CellDark(const Json& dump, int column, int row) {
  // The column is counted in dots and the row in steps of eight dots: column 24, row 3 covers x 24
  // to 31 and y 24 to 31. The pixel byte 00 is a dark dot.
  const std::string& pixels = dump["lcd_pixels"].Str();
  int dark = 0;
  for (int y = row * 8; y < row * 8 + 8; ++y) {
    for (int x = column; x < column + 8; ++x) dark += pixels.substr((y * 96 + x) * 2, 2) == "00";
  }
  // A mixed cell fails the test but still returns a value, false, so the caller goes on and
  // reports the remaining cells.
  EXPECT_TRUE(dark == 0 || dark == 64) << "cell at " << column << "," << row << " has " << dark << " dark dots";
  return dark == 64;
}

TEST_F(HeadlessTest, KeysCartridgeLightsExactlyTheHeldButtonsCells) {
  // The order in which the cartridge shows its cells from left to right. The cases below name
  // buttons by their index here, so {1, 4} is B and Down.
  const char* const order[8] = {"A", "B", "C", "Up", "Down", "Left", "Right", "Power"};
  const std::vector<std::vector<int>> cases = {{}, {0}, {1, 4}, {7}, {2, 3, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7}};
  fs::path rom = fs::path(ZANTIVAR_CARTRIDGES) / "keys.min";
  for (const std::vector<int>& held : cases) {
    std::vector<std::string> args{rom.string(), "--frames", "3", "--state", (dir_ / "keys.json").string()};
    std::string joined;
    for (int i : held) {
      args.push_back("--hold");
      // Held through all three frames that are run, so the final picture shows the button down.
      args.push_back(std::string(order[i]) + ":0-2");
      joined += std::string(order[i]) + " ";
    }
    SCOPED_TRACE(joined);
    RunResult run = Start(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Json dump;
    ASSERT_TRUE(JsonReader(Slurp(dir_ / "keys.json")).Read(dump));
    EXPECT_TRUE(dump["unimplemented"].Obj().empty());
    for (int i = 0; i < 8; ++i) {
      bool want = std::find(held.begin(), held.end(), i) != held.end();
      // The cells start 12 dots apart, at 0, 12 and so on up to 84, all on cell row 3.
      EXPECT_EQ(CellDark(dump, i * 12, 3), want) << order[i];
    }
    // Nothing else is drawn.
    const std::string& pixels = dump["lcd_pixels"].Str();
    int dark = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 2) dark += pixels.substr(i, 2) == "00";
    // The eight cells were each found wholly dark or wholly clear, so any dot beyond 64 for each
    // held button must lie outside them. For {1, 4} the total has to be 128.
    EXPECT_EQ(dark, 64 * static_cast<int>(held.size()));
  }
}

// Runs odd and even frame counts, because the slow timer steps on every second frame only: 61
// frames are 7,808 slices and give 30 steps with half a step left over.
TEST_F(HeadlessTest, TimersCartridgeShowsTheTimersAndTheSlowOneCountsThirtyASecond) {
  fs::path rom = fs::path(ZANTIVAR_CARTRIDGES) / "timers.min";
  for (int frames : {1, 61, 120, 601}) {
    SCOPED_TRACE(frames);
    RunResult run = Start({rom.string(), "--frames", std::to_string(frames), "--state", (dir_ / "t.json").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    Json dump;
    ASSERT_TRUE(JsonReader(Slurp(dir_ / "t.json")).Read(dump));
    // Reads one byte by its address in the machine, turning the two hex digits into a number. It
    // refers to the dump of this round of the loop.
    auto ram = [&](uint32_t address) { return std::stoi(HexByte(dump, "ram", address - 0x1000), nullptr, 16); };
    // The 24-bit timer steps once every 256 slices: every second frame.
    int timer = ram(0x2009) | ram(0x200A) << 8 | ram(0x200B) << 16;
    EXPECT_EQ(timer, frames * 128 / 256);
    EXPECT_EQ(ram(0x2041), (frames * 128) & 0xFF);
    // The map shows it as six hex digits, tile = digit + 1; the program may be one
    // step behind the counter at the end of the run.
    int shown = 0;
    // The digits stand highest first, and taking 1 from the tile gives the digit. For 300 = 0x12C
    // the six tiles are 1, 1, 1, 2, 3, 13, read as the digits 0, 0, 0, 1, 2, 12.
    for (int i = 0; i < 6; ++i) shown = shown * 16 + ram(0x1360 + i) - 1;
    EXPECT_TRUE(shown == timer || shown == timer - 1) << shown << " vs " << timer;
  }
}

TEST_F(HeadlessTest, DemoCartridgeRunsOnlyImplementedInstructionsAndDrawsItsBands) {
  fs::path rom = fs::path(ZANTIVAR_CARTRIDGES) / "demo.min";
  RunResult run = Start({rom.string(), "--frames", "30", "--state", (dir_ / "d.json").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  Json dump;
  ASSERT_TRUE(JsonReader(Slurp(dir_ / "d.json")).Read(dump));
  EXPECT_TRUE(dump["unimplemented"].Obj().empty());
  // The cursor box starts at cell (5, 5); the flicker strip is solid on even frames
  // (the last frame, 29, drew it from frame 28's state).
  const std::string& pixels = dump["lcd_pixels"].Str();
  auto dot = [&](int x, int y) { return pixels.substr((y * 96 + x) * 2, 2) == "00"; };
  // Cell (5, 5) covers the dots 40 to 47 both ways. Three corners dark and a dot inside clear tell
  // an outline from a filled cell or an empty one.
  EXPECT_TRUE(dot(40, 40) && dot(47, 40) && dot(40, 47) && !dot(43, 43));
}

TEST_F(HeadlessTest, SpeedPrintsTwoLines) {
  fs::path rom = Write("zero.min", {});
  RunResult run = Start({rom.string(), "--frames", "30", "--speed"});
  ASSERT_EQ(run.status, 0) << run.err;
  double fps = 0, ips = 0;
  // Both figures must be read before they are used, since the first is a divisor below. Line
  // breaks in a sscanf pattern match any white space, or none, which is why the number of lines is
  // counted separately.
  ASSERT_EQ(std::sscanf(run.out.c_str(), "frames per second: %lf\ninstructions per second: %lf\n", &fps, &ips), 2)
      << run.out;
  EXPECT_GT(fps, 0);
  // Every frame is 4,096 instructions.
  EXPECT_NEAR(ips / fps, 4096, 1);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
}

// The probe paces for real: 31 frames take at least 30 sixtieths of a second. The
// figures themselves depend on the host, so only their order and range are held.
TEST_F(HeadlessTest, PaceReportRunsPacedFramesAndPrintsItsFigures) {
  fs::path rom = Write("zero.min", {});
  const auto start = std::chrono::steady_clock::now();
  RunResult run = Start({rom.string(), "--pace-report", "31"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.status, 0) << run.err;
  // There are 30 gaps between 31 frame starts, so at least half a second must pass. Only this
  // lower bound is tested: the time also includes starting the program and grows on a busy host.
  EXPECT_GE(seconds, 30.0 / 60);
  unsigned frames = 0, speed = 0;
  double median = -1, p99 = -1, worst = -1;
  // The result 5 counts the numbers read. The text in between has to match as well for the next
  // number to be reached.
  ASSERT_EQ(std::sscanf(run.out.c_str(),
                        "frames: %u\nmedian deviation: %lf ms\n99th percentile deviation: %lf ms\n"
                        "worst deviation: %lf ms\nspeed: %u%%\n",
                        &frames, &median, &p99, &worst, &speed),
            5)
      << run.out;
  EXPECT_EQ(frames, 31u);
  EXPECT_GE(median, 0);
  // By definition the median cannot be above the 99th percentile, nor that above the worst,
  // whatever the host does.
  EXPECT_LE(median, p99);
  EXPECT_LE(p99, worst);
  // Frames never start early, so the title cannot read more than 100.
  EXPECT_GE(speed, 1u);
  EXPECT_LE(speed, 100u);
}

// The same completeness as the state tests, through the runner's options: N frames and a
// save, then M more, against a fresh run that loads the state and runs M. The dumps agree
// but for the frame count (and the unimplemented counts, which cover only the frames run).
TEST_F(HeadlessTest, SaveStateThenLoadStateRunsOnAsOneLongRun) {
  for (const char* name : {"demo.min", "keys.min", "timers.min"}) {
    SCOPED_TRACE(name);
    const std::string rom = (fs::path(ZANTIVAR_CARTRIDGES) / name).string();
    const std::string saved = (dir_ / "s.st").string();
    // The frame numbers of --hold count from the start of each run. 77 frames and then 23 make the
    // 100 of the long run, so its Right:80-99 becomes Right:3-22 after loading, 77 less at both
    // ends. A:5-30 is over before the state is saved and is left out there.
    RunResult run = Start({rom, "--frames", "77", "--hold", "A:5-30", "--save-state", saved});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Start({rom, "--frames", "100", "--hold", "A:5-30", "--hold", "Right:80-99", "--state",
                 (dir_ / "long.json").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Start({rom, "--load-state", saved, "--frames", "23", "--hold", "Right:3-22", "--state",
                 (dir_ / "loaded.json").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    Json whole, loaded;
    ASSERT_TRUE(JsonReader(Slurp(dir_ / "long.json")).Read(whole));
    ASSERT_TRUE(JsonReader(Slurp(dir_ / "loaded.json")).Read(loaded));
    // The count covers the frames of this run alone, 23 and not 100, which is why "frames" is not
    // among the fields compared.
    EXPECT_EQ(loaded["frames"].Int(), 23);
    for (const char* field : {"LcdContrast", "LcdCommandLatch", "TimerSliceCount"})
      EXPECT_EQ(loaded[field].Int(), whole[field].Int()) << field;
    for (const char* field : {"ram", "lcd_pixels", "lcd_colours"})
      EXPECT_EQ(loaded[field].Str(), whole[field].Str()) << field;
    // Goes through the registers that the long run's dump has, so a register added to the dump is
    // compared without a change here.
    for (const auto& [reg, value] : whole["cpu"].Obj()) EXPECT_EQ(loaded["cpu"][reg].Int(), value.Int()) << reg;
  }
}

// Loaded with no frame run, the machine and the picture are the saved ones.
TEST_F(HeadlessTest, AStateLoadedWithNoFrameRunShowsTheSavedMachineAndPicture) {
  // With --frames 0 nothing is drawn anew, so equal pixels, colours and pictures show that the
  // state holds the picture too, and not just the machine that could draw it.
  const std::string rom = (fs::path(ZANTIVAR_CARTRIDGES) / "timers.min").string();
  const std::string saved = (dir_ / "s.st").string();
  ASSERT_EQ(Start({rom, "--frames", "45", "--save-state", saved, "--state", (dir_ / "a.json").string(), "--lcd",
                   (dir_ / "a.png").string()})
                .status,
            0);
  ASSERT_EQ(Start({rom, "--frames", "0", "--load-state", saved, "--state", (dir_ / "b.json").string(), "--lcd",
                   (dir_ / "b.png").string()})
                .status,
            0);
  Json a, b;
  ASSERT_TRUE(JsonReader(Slurp(dir_ / "a.json")).Read(a));
  ASSERT_TRUE(JsonReader(Slurp(dir_ / "b.json")).Read(b));
  for (const char* field : {"ram", "lcd_pixels", "lcd_colours"}) EXPECT_EQ(a[field].Str(), b[field].Str()) << field;
  Picture pa, pb;
  ASSERT_TRUE(ReadPng(dir_ / "a.png", pa));
  ASSERT_TRUE(ReadPng(dir_ / "b.png", pb));
  EXPECT_EQ(pa.rgb, pb.rgb);
}

TEST_F(HeadlessTest, ARefusedStateEndsTheRunWithItsReason) {
  const std::string timers = (fs::path(ZANTIVAR_CARTRIDGES) / "timers.min").string();
  const std::string keys = (fs::path(ZANTIVAR_CARTRIDGES) / "keys.min").string();
  const std::string saved = (dir_ / "s.st").string();
  // Made with the timers cartridge, so loading it under keys gives the refusal for another
  // cartridge while the file itself is sound.
  ASSERT_EQ(Start({timers, "--frames", "3", "--save-state", saved}).status, 0);
  const fs::path junk = Write("junk.st", std::vector<uint8_t>(40, 'j'));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 1 means that the file was looked at and refused; status 2 means that the command line
  // was already wrong, with no name or an empty one.
  const Case cases[] = {
      {{keys, "--load-state", saved}, 1, saved + ": This state belongs to another cartridge.\n"},
      {{timers, "--load-state", junk.string()}, 1, junk.string() + ": This file is not a state.\n"},
      {{timers, "--load-state", dir_.string()}, 1, dir_.string() + ": The state file cannot be read.\n"},
      {{timers, "--load-state"}, 2, "zantivar-headless: --load-state needs a value (FILE)\nusage:"},
      {{timers, "--save-state", ""}, 2, "zantivar-headless: --save-state: needs a file name\n"},
      {{timers, "--save-state", dir_.string()}, 1, dir_.string() + ": The state could not be written.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult run = Start(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
  }
}


// ---- --batch: many machines in one process ----

// The shell's quoting of one argument, for a batch line.
std::string Quoted(const std::string& word) {
  std::string q = "'";
  // Inside single quotes nothing can escape a quote, so one in the text closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs one list twice: once as a batch on eight threads and once line by line as processes of
// their own. The outputs are then compared byte for byte, so anything that machines in one process
// shared by mistake would show as a difference.
TEST_F(HeadlessTest, EveryBatchLineWritesWhatTheSameLineRunAloneWrites) {
  const fs::path carts(ZANTIVAR_CARTRIDGES);
  // A cartridge under a name with blanks and quotes, and a state saved beforehand.
  const fs::path odd = dir_ / "a \"cart\" name.min";
  fs::copy_file(carts / "keys.min", odd);
  const std::string saved = (dir_ / "timers-40.st").string();
  ASSERT_EQ(Start({(carts / "timers.min").string(), "--frames", "40", "--save-state", saved}).status, 0);
  const fs::path unimplemented = Write("unimplemented.min", ImageOfUnimplemented());

  // Sixteen runs: the three cartridges, holds, zooms, grey off, states loaded and saved,
  // and opcodes that are not carried out.
  const std::vector<std::vector<std::string>> runs = {
      {(carts / "demo.min").string(), "--frames", "120"},
      {(carts / "demo.min").string(), "--frames", "300", "--zoom", "1"},
      {(carts / "keys.min").string(), "--frames", "60", "--hold", "A:5-30", "--hold", "Left:10-59"},
      {odd.string(), "--frames", "45", "--hold", "Power:0-44", "--grey", "off"},
      {(carts / "timers.min").string(), "--frames", "200"},
      {(carts / "timers.min").string(), "--load-state", saved, "--frames", "25"},
      {(carts / "timers.min").string(), "--load-state", saved, "--frames", "0"},
      {unimplemented.string(), "--frames", "3"},
      {(carts / "keys.min").string(), "--frames", "90", "--hold", "C:0-89", "--zoom", "1"},
      {(carts / "demo.min").string(), "--frames", "1"},
      {(carts / "demo.min").string(), "--frames", "77", "--grey", "off"},
      {(carts / "keys.min").string(), "--frames", "33", "--hold", "Shake:1-2", "--hold", "B:3-20"},
      {(carts / "timers.min").string(), "--frames", "61", "--zoom", "1"},
      {unimplemented.string(), "--frames", "2", "--zoom", "1"},
      {(carts / "demo.min").string(), "--frames", "400"},
      {(carts / "timers.min").string(), "--frames", "10", "--load-state", saved},
  };
  // Names the four outputs of run i by its index alone. The batch and the lone runs write the same
  // names into two directories, which lets the end of the test pair them up.
  const auto outputs = [](const fs::path& into, std::size_t i) {
    const std::string base = (into / std::to_string(i)).string();
    return std::vector<std::string>{"--state", base + ".json", "--lcd", base + ".lcd.png",
                                    "--screenshot", base + ".png", "--save-state", base + ".st"};
  };
  fs::create_directories(dir_ / "batch");
  fs::create_directories(dir_ / "lone");
  std::string batch;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::vector<std::string> line = runs[i];
    for (const std::string& o : outputs(dir_ / "batch", i)) line.push_back(o);
    for (const std::string& word : line) batch += Quoted(word) + " ";
    batch += "\n";
    if (i == 4) batch += "   \n\n";  // blank lines are no runs, but count as lines
  }
  const fs::path batchFile = dir_ / "runs.txt";
  {
    std::ofstream f(batchFile);
    f << batch;
  }
  // The file was closed by the end of the block above, so the program reads it complete.
  const RunResult run = Start({"--batch", batchFile.string(), "--threads", "8"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // The summary: one line a run, in line order.
  std::istringstream lines(run.out);
  std::string got;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ASSERT_TRUE(std::getline(lines, got)) << run.out;
    const std::size_t number = i + 1 + (i > 4 ? 2 : 0);
    EXPECT_EQ(got.rfind("line " + std::to_string(number) + ": status 0, ", 0), 0u) << got;
  }
  // Nothing may follow, so the blank lines have no summary line of their own.
  EXPECT_FALSE(std::getline(lines, got)) << got;

  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    std::vector<std::string> alone = runs[i];
    for (const std::string& o : outputs(dir_ / "lone", i)) alone.push_back(o);
    ASSERT_EQ(Start(alone).status, 0);
    for (const char* suffix : {".json", ".lcd.png", ".png", ".st"}) {
      const std::string name = std::to_string(i) + suffix;
      const std::string batched = Slurp(dir_ / "batch" / name);
      // Without this, a file missing on both sides would compare as equal.
      EXPECT_FALSE(batched.empty()) << name;
      // The comparison is made inside EXPECT_TRUE, so a failure names the file and does not print
      // two binary contents.
      EXPECT_TRUE(batched == Slurp(dir_ / "lone" / name)) << name << " differs from the lone run's";
    }
  }
}

TEST_F(HeadlessTest, ABadBatchLineFailsThatLineAlone) {
  const std::string demo = (fs::path(ZANTIVAR_CARTRIDGES) / "demo.min").string();
  const std::string good = (dir_ / "good.json").string();
  const fs::path batchFile = dir_ / "runs.txt";
  {
    std::ofstream f(batchFile);
    // One good line and five that fail in different ways: a bad number, a missing image, an option
    // that needs standard input, an unclosed quote and an unknown label. The good line comes first
    // and its output is checked, and the line numbers in the messages below follow this order.
    f << Quoted(demo) << " --frames 5 --state " << Quoted(good) << "\n"
      << Quoted(demo) << " --frames many\n"
      << Quoted((dir_ / "missing.min").string()) << " --frames 1\n"
      << Quoted(demo) << " --frames 2 --debug\n"
      << Quoted(demo) << " --frames 'unclosed\n"
      << Quoted(demo) << " --frames 2 --break nowhere\n";
  }
  const RunResult run = Start({"--batch", batchFile.string(), "--threads", "3"});
  EXPECT_EQ(run.status, 2);  // the worst line: bad usage
  EXPECT_FALSE(Slurp(good).empty());
  EXPECT_NE(run.err.find("line 2: zantivar-headless: --frames: 'many' is not a number"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("line 3: Cant open file!"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("line 4: zantivar-headless: --debug reads standard input"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("line 5: zantivar-headless: a ' that is not closed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("line 6: zantivar-headless: --break nowhere: no label"), std::string::npos) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Asserted, because the six entries are indexed below. Lines that failed have a summary line
  // too.
  ASSERT_EQ(got.size(), 6u) << run.out;
  EXPECT_EQ(got[0], "line 1: status 0, 5 frames");
  EXPECT_EQ(got[1].rfind("line 2: status 2", 0), 0u);
  EXPECT_EQ(got[2].rfind("line 3: status 1", 0), 0u);
  EXPECT_EQ(got[3].rfind("line 4: status 2", 0), 0u);
  EXPECT_EQ(got[4].rfind("line 5: status 2", 0), 0u);
  EXPECT_EQ(got[5].rfind("line 6: status", 0), 0u);

  // Across lines: an output that another line writes or reads, or the batch file itself,
  // is refused before any line runs.
  const std::string shared = (dir_ / "shared.png").string();
  const std::string saved = (dir_ / "saved.st").string();
  // A batch file's text and the one message expected for it. The message gives the later line
  // first and then the one it clashes with.
  struct Clash {
    std::string lines;
    std::string names;
  };
  const Clash clashes[] = {
      {Quoted(demo) + " --lcd " + Quoted(shared) + "\n" + Quoted(demo) + " --frames 2 --lcd " + Quoted(shared) + "\n",
       "line 2: --lcd '" + shared + "' names the same file as line 1: --lcd '" + shared + "'"},
      {Quoted(demo) + " --load-state " + Quoted(saved) + "\n" + Quoted(demo) + " --save-state " + Quoted(saved) + "\n",
       "line 2: --save-state '" + saved + "' names the same file as line 1: --load-state '" + saved + "'"},
      {Quoted(demo) + " --state " + Quoted(batchFile.string()) + "\n",
       "line 1: --state '" + batchFile.string() + "' names the same file as --batch '" + batchFile.string() + "'"},
  };
  for (const Clash& c : clashes) {
    SCOPED_TRACE(c.names);
    {
      std::ofstream f(batchFile);
      // The third case names this very file as an output, so its text is compared again after the
      // run.
      f << c.lines;
    }
    // A state to load, so that only the clash can refuse the second case.
    ASSERT_EQ(Start({demo, "--frames", "1", "--save-state", saved}).status, 0);
    // Removed before each run, so that finding the picture afterwards could only mean that a line
    // ran in spite of the refusal.
    fs::remove(shared);
    const RunResult clash = Start({"--batch", batchFile.string()});
    EXPECT_EQ(clash.status, 2);
    // Compared whole, not just at the start: a clash prints this one line and no usage text.
    EXPECT_EQ(clash.err, "zantivar-headless: " + c.names + "\n");
    EXPECT_EQ(clash.out, "");
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_EQ(Slurp(batchFile), c.lines);
  }

  // The options of the batch itself.
  EXPECT_EQ(Start({"--batch", batchFile.string(), "--frames", "3"}).status, 2);
  EXPECT_EQ(Start({demo, "--threads", "2"}).status, 2);
  EXPECT_EQ(Start({"--batch", batchFile.string(), "--threads", "0"}).status, 2);
  // A batch file that cannot be read is a file error, status 1, unlike the wrong options above.
  EXPECT_EQ(Start({"--batch", (dir_ / "none.txt").string()}).status, 1);
}

}  // namespace

// ---- Movies: --record-movie and --movie ----

// A run recorded as it was driven (held keys, a state loaded as its start) and its movie
// played: the same state dump, LCD picture, screenshot and saved state; a shorter play
// (--frames) ends where the recorded run would have; and both work on batch lines.
TEST_F(HeadlessTest, APlayedMovieWritesWhatTheRecordedRunWrote) {
  const fs::path carts(ZANTIVAR_CARTRIDGES);
  const std::string saved = (dir_ / "timers-40.st").string();
  ASSERT_EQ(Start({(carts / "timers.min").string(), "--frames", "40", "--hold", "A:3-9", "--save-state", saved}).status,
            0);
  // The first entry of run is the ROM; later code takes it as run[0] and looks through the rest
  // for options. The shorter plays end at awkward places: 21 frames of "keys" stop after frame 20,
  // the first on which Power is down.
  struct Case {
    std::string name;
    std::vector<std::string> run;  // the recorded run: ROM, frames, how it is driven
    std::string shorter;           // frames of a shorter play
  };
  const std::vector<Case> cases = {
      {"demo", {(carts / "demo.min").string(), "--frames", "240", "--hold", "Right:10-40", "--hold", "Down:30-60",
                "--hold", "C:100-130", "--hold", "A:150-151", "--hold", "Up:200-239"}, "130"},
      {"keys", {(carts / "keys.min").string(), "--frames", "90", "--hold", "A:0-89", "--hold", "Power:20-21",
                "--hold", "Shake:5-50", "--zoom", "1"}, "21"},
      {"timers-state", {(carts / "timers.min").string(), "--frames", "70", "--load-state", saved, "--hold", "B:1-5",
                        "--grey", "off"}, "1"},
      {"none", {(carts / "keys.min").string(), "--frames", "0"}, "0"},
  };
  // Four outputs under one base name, the suffixes that same goes through. A suffix added to one
  // has to be added to the other.
  const auto outputs = [this](const std::string& base) {
    const std::string at = (dir_ / base).string();
    return std::vector<std::string>{"--state", at + ".json", "--lcd", at + ".lcd.png", "--screenshot", at + ".png",
                                    "--save-state", at + ".st"};
  };
  // Requires the first file to have content before comparing, since two missing files would read
  // as equal.
  const auto same = [this](const std::string& a, const std::string& b) {
    for (const char* suffix : {".json", ".lcd.png", ".png", ".st"}) {
      const std::string x = Slurp(dir_ / (a + suffix)), y = Slurp(dir_ / (b + suffix));
      EXPECT_FALSE(x.empty()) << a << suffix;
      EXPECT_TRUE(x == y) << b << suffix << " differs from " << a << suffix;
    }
  };
  std::string recordBatch, playBatch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string movie = (dir_ / (c.name + ".zmv")).string();
    std::vector<std::string> record = c.run;
    record.insert(record.end(), {"--record-movie", movie});
    for (const std::string& o : outputs(c.name + "-recorded")) record.push_back(o);
    RunResult run = Start(record);
    ASSERT_EQ(run.status, 0) << run.err;

    // Neither --hold, --load-state nor --frames is passed on: keys, starting state and length have
    // to come out of the movie. This list is the base for the full play, the shorter one and the
    // batch line, each of which works on a copy.
    std::vector<std::string> play = {c.run[0], "--movie", movie};
    // The same zoom and grey as the recorded run: they are how it is shown, not driven.
    for (std::size_t i = 1; i + 1 < c.run.size(); ++i)
      if (c.run[i] == "--zoom" || c.run[i] == "--grey") play.insert(play.end(), {c.run[i], c.run[i + 1]});
    std::vector<std::string> played = play;
    for (const std::string& o : outputs(c.name + "-played")) played.push_back(o);
    run = Start(played);
    ASSERT_EQ(run.status, 0) << run.err;
    same(c.name + "-recorded", c.name + "-played");

    // Stopped earlier, it is the recorded run cut as short.
    std::vector<std::string> shortRun = c.run;
    for (std::size_t i = 0; i + 1 < shortRun.size(); ++i)
      if (shortRun[i] == "--frames") shortRun[i + 1] = c.shorter;
    for (const std::string& o : outputs(c.name + "-short")) shortRun.push_back(o);
    ASSERT_EQ(Start(shortRun).status, 0);
    std::vector<std::string> shortPlay = play;
    shortPlay.insert(shortPlay.end(), {"--frames", c.shorter});
    for (const std::string& o : outputs(c.name + "-short-played")) shortPlay.push_back(o);
    run = Start(shortPlay);
    ASSERT_EQ(run.status, 0) << run.err;
    same(c.name + "-short", c.name + "-short-played");

    // The same on batch lines: recording again, and playing.
    std::vector<std::string> batchRecord = c.run;
    batchRecord.insert(batchRecord.end(), {"--record-movie", (dir_ / (c.name + "-batch.zmv")).string()});
    for (const std::string& w : batchRecord) recordBatch += Quoted(w) + " ";
    recordBatch += "\n";
    std::vector<std::string> batchPlay = play;
    // The batch plays the movie recorded by the lone run, since play already names it. The movies
    // recorded in the batch have names of their own and are compared with the lone ones at the
    // end.
    for (const std::string& o : outputs(c.name + "-batch-played")) batchPlay.push_back(o);
    for (const std::string& w : batchPlay) playBatch += Quoted(w) + " ";
    playBatch += "\n";
  }
  // The lines were gathered over all the cases, so each batch mixes cartridges, zooms and a loaded
  // state in one process.
  for (const auto& [file, text] : {std::pair{"record.txt", recordBatch}, std::pair{"play.txt", playBatch}}) {
    std::ofstream(dir_ / file) << text;
    const RunResult run = Start({"--batch", (dir_ / file).string(), "--threads", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recording the same run twice must give the same bytes, whether alone or on a batch line.
    EXPECT_TRUE(Slurp(dir_ / (c.name + "-batch.zmv")) == Slurp(dir_ / (c.name + ".zmv")));
    same(c.name + "-recorded", c.name + "-batch-played");
  }
}

TEST_F(HeadlessTest, ARefusedMovieEndsTheRunWithItsReason) {
  const fs::path carts(ZANTIVAR_CARTRIDGES);
  const std::string keys = (carts / "keys.min").string(), timers = (carts / "timers.min").string();
  const std::string movie = (dir_ / "keys.zmv").string();
  ASSERT_EQ(Start({keys, "--frames", "30", "--hold", "A:1-2", "--record-movie", movie}).status, 0);
  std::string bytes = Slurp(movie);
  // The changes below index byte 8 and the last byte, so the movie has to be long enough for both.
  ASSERT_GT(bytes.size(), 32u);
  const fs::path cut = Write("cut.zmv", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  // Flips a single bit at the very end and keeps the length, so only a check of the content can
  // notice it.
  bytes[bytes.size() - 1] ^= 1;
  const fs::path damaged = Write("damaged.zmv", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The flipped bit from above is still in these bytes. That the answer names another version, and
  // not damage, shows that the version is looked at first.
  bytes[8] = 9;
  const fs::path later = Write("later.zmv", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const fs::path junk = Write("junk.zmv", std::vector<uint8_t>(40, 'j'));
  const std::string untouched = (dir_ / "untouched.json").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{timers, "--movie", movie}, 1, movie + ": This movie belongs to another cartridge.\n"},
      {{keys, "--movie", junk.string()}, 1, junk.string() + ": This file is not a movie.\n"},
      {{keys, "--movie", cut.string()}, 1, cut.string() + ": This movie is truncated.\n"},
      {{keys, "--movie", damaged.string()}, 1, damaged.string() + ": This movie is corrupt.\n"},
      {{keys, "--movie", later.string()}, 1, later.string() + ": This movie was recorded by another version.\n"},
      {{keys, "--movie", (dir_ / "none.zmv").string()}, 1, (dir_ / "none.zmv").string() + ": No movie has been recorded here.\n"},
      {{keys, "--movie", dir_.string()}, 1, dir_.string() + ": The movie file cannot be read.\n"},
      {{keys, "--movie", movie, "--frames", "31"}, 1, movie + ": the movie has 30 frames, fewer than --frames 31\n"},
      {{keys, "--record-movie", dir_.string()}, 1, dir_.string() + ": The movie could not be written.\n"},
      {{keys, "--movie", movie, "--hold", "A:1-2"}, 2,
       "zantivar-headless: --hold and --movie do not go together: the movie holds the keys\n"},
      {{keys, "--movie", movie, "--load-state", movie}, 2,
       "zantivar-headless: --load-state and --movie do not go together: the movie starts where it was recorded\n"},
      {{keys, "--movie", movie, "--record-movie", movie}, 2,
       "zantivar-headless: --record-movie and --movie do not go together\n"},
      {{keys, "--record-movie", movie, "--break", "0x9A"}, 2,
       "zantivar-headless: --record-movie records plain runs, not with --break, --trace or --debug\n"},
      {{keys, "--movie", movie, "--pace-report", "10"}, 2, "zantivar-headless: --pace-report does not play or record a movie\n"},
      {{keys, "--movie"}, 2, "zantivar-headless: --movie needs a value (FILE)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    // Put right behind the ROM and not at the end: in the row that ends in a bare --movie, a
    // following --state would stand where the missing value belongs and change what is tested.
    args.insert(args.begin() + 1, {"--state", untouched});
    fs::remove(untouched);
    RunResult run = Start(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    // A refused movie runs nothing and writes nothing.
    if (c.args[1] == "--movie") {
      EXPECT_FALSE(fs::exists(untouched));
    }
  }
  // The refused runs left the recorded movie as it was.
  Start({keys, "--movie", movie});
  EXPECT_EQ(Start({keys, "--movie", movie}).status, 0);
}

// ---- --golden ----

class GoldenTest : public HeadlessTest {
 protected:
  // A suite in the test's directory with one case of keys.min.
  void SetUp() override {
    // The base sets up the empty dir_ first, as the suite lies inside it and goes with it in
    // TearDown.
    HeadlessTest::SetUp();
    suite_ = dir_ / "suite";
    fs::create_directories(suite_ / "keys-a");
    fs::copy_file(fs::path(ZANTIVAR_CARTRIDGES) / "keys.min", suite_ / "keys.min");
    // Picks three frames with different pictures: after 1 frame nothing is held, after 5 A is
    // down, after 15 Right is. They are listed out of order, while the results below come as 1, 5
    // and 15.
    WriteCase("keys-a", "# A held, then Right\nrun keys.min --hold A:2-10 --hold Right:12-20\ncheck 15 1 5\n");
  }
  void WriteCase(const std::string& name, const std::string& text) {
    // An existing directory is no error, so calling this again for the same name replaces the case
    // text and leaves the expected files beside it.
    fs::create_directories(suite_ / name);
    std::ofstream(suite_ / name / "case") << text;
  }
  RunResult Golden(std::vector<std::string> more = {}) {
    // Puts --golden and the suite in front of whatever else the test passes.
    more.insert(more.begin(), {"--golden", suite_.string()});
    return Start(more);
  }
  // The folder the last line names.
  static fs::path FailuresFolder(const std::string& out) {
    const std::string marker = "pictures are in ";
    // Searches from the end, because the folder is named in the last line. Without that line the
    // result is an empty path, which the tests use to tell that no folder was made.
    const std::size_t at = out.rfind(marker);
    if (at == std::string::npos) return {};
    std::string folder = out.substr(at + marker.size());
    while (!folder.empty() && folder.back() == '\n') folder.pop_back();
    return folder;
  }
  fs::path suite_;
};

// Rebaselined, the expected files are what --lcd and --state write at those frames; the
// suite then passes; a changed picture or dump fails its case by frame, with the
// expected, the actual and a difference picture kept where the last line says.
TEST_F(GoldenTest, RebaselinedExpectedFilesPassAndADifferenceFailsByCaseAndFrame) {
  // There are no expected files yet, so the first run has to fail and to point at the option that
  // writes them, rather than pass with nothing compared.
  RunResult run = Golden();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.rfind("FAILED keys-a: frame 1: no expected frame-000001.png (--rebaseline writes them)", 0), 0u)
      << run.out;

  run = Golden({"--rebaseline"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "rebaselined keys-a (3 frames)\n1 passed, 0 failed\n");
  for (const char* frames : {"1", "5", "15"}) {
    SCOPED_TRACE(frames);
    const std::string base = (dir_ / "lone").string();
    ASSERT_EQ(Start({(suite_ / "keys.min").string(), "--hold", "A:2-10", "--hold", "Right:12-20", "--frames", frames,
                     "--lcd", base + ".png", "--state", base + ".json"})
                  .status,
              0);
    char name[32];
    // Six digits with leading zeros: check 5 belongs to frame-000005.
    std::snprintf(name, sizeof name, "frame-%06d", std::atoi(frames));
    EXPECT_TRUE(Slurp(base + ".png") == Slurp(suite_ / "keys-a" / (std::string(name) + ".png")));
    EXPECT_TRUE(Slurp(base + ".json") == Slurp(suite_ / "keys-a" / (std::string(name) + ".json")));
  }
  run = Golden();
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "passed keys-a (3 frames)\n1 passed, 0 failed\n");

  // Frame 5 (A held) swapped for frame 15's picture (Right held); frame 15's dump changed
  // in RAM; and a second case that has not been rebaselined.
  fs::copy_file(suite_ / "keys-a" / "frame-000015.png", suite_ / "keys-a" / "frame-000005.png",
                fs::copy_options::overwrite_existing);
  std::string dump = Slurp(suite_ / "keys-a" / "frame-000015.json");
  // Seven characters of search text, so ram is the position of the first hex digit. This relies on
  // the dump having no blank after the colon.
  const std::size_t ram = dump.find("\"ram\":\"") + 7;
  // Changes the first digit of the byte at offset 0x10, address 0x1010. A 7 becomes 8 and anything
  // else becomes 7, so the digit differs whatever it was before.
  dump[ram + 2 * 0x10] = dump[ram + 2 * 0x10] == '7' ? '8' : '7';
  std::ofstream(suite_ / "keys-a" / "frame-000015.json", std::ios::trunc) << dump;
  WriteCase("later", "run keys.min\ncheck 3\n");
  run = Golden({"--threads", "2"});
  EXPECT_EQ(run.status, 1);
  std::istringstream lines(run.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  // The swapped pictures differ in two key cells, the one for A and the one for Right, 64 dots
  // each. Both faulty frames of the case are reported on one line.
  EXPECT_EQ(line,
            "FAILED keys-a: frame 5: the LCD differs in 128 dots; frame 15: the state dump differs first in \"ram\" at "
            "0x1010");
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.rfind("FAILED later: frame 3: no expected", 0), 0u) << line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "0 passed, 2 failed");
  const fs::path failures = FailuresFolder(run.out);
  ASSERT_FALSE(failures.empty()) << run.out;
  Picture expected, actual, difference;
  ASSERT_TRUE(ReadPng(failures / "keys-a" / "frame-000005-expected.png", expected));
  ASSERT_TRUE(ReadPng(failures / "keys-a" / "frame-000005-actual.png", actual));
  ASSERT_TRUE(ReadPng(failures / "keys-a" / "frame-000005-difference.png", difference));
  int red = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      const bool differs = expected.At(x, y) != actual.At(x, y);
      red += differs;
      // Red marks exactly the dots that differ: both a missing mark and one too many fail.
      EXPECT_EQ(difference.At(x, y) == 0xFF0000, differs) << x << "," << y;
    }
  EXPECT_EQ(red, 128);
  // The copy kept as expected is the changed file from the suite, not a newly made dump.
  EXPECT_TRUE(Slurp(failures / "keys-a" / "frame-000015-expected.json") == dump);
  EXPECT_TRUE(fs::exists(failures / "keys-a" / "frame-000015-actual.json"));
  EXPECT_FALSE(fs::exists(failures / "keys-a" / "frame-000001-actual.png")) << "frame 1 passed";
  // TearDown removes dir_ only, so the folder that the program chose for its pictures is cleared
  // here.
  fs::remove_all(failures);

  // Rebaselined with fewer checks: the files of the frames no longer checked go.
  WriteCase("keys-a", "run keys.min --hold A:2-10 --hold Right:12-20\ncheck 5\n");
  fs::remove_all(suite_ / "later");
  ASSERT_EQ(Golden({"--rebaseline"}).status, 0);
  EXPECT_TRUE(fs::exists(suite_ / "keys-a" / "frame-000005.png"));
  EXPECT_FALSE(fs::exists(suite_ / "keys-a" / "frame-000015.json"));
  EXPECT_FALSE(fs::exists(suite_ / "keys-a" / "frame-000001.png"));
}

TEST_F(GoldenTest, CasesThatCannotRunFailWithTheirReasonAndTheSuiteGoesOn) {
  // Gives keys-a its expected files before the broken cases are added, so one case can pass among
  // the failures and show that the suite went on.
  ASSERT_EQ(Golden({"--rebaseline"}).status, 0);
  // The movie lies in its case's own directory and the run line names it without a path, whereas
  // keys.min lies in the suite's directory above. The two are found in different places.
  const std::string movie = (suite_ / "movie" / "keys.zmv").string();
  fs::create_directories(suite_ / "movie");
  ASSERT_EQ(Start({(suite_ / "keys.min").string(), "--frames", "20", "--hold", "B:3-8", "--record-movie", movie}).status,
            0);
  // One frame more than the 20 recorded, so the case cannot reach its check.
  WriteCase("movie", "run keys.min --movie keys.zmv\ncheck 21\n");
  WriteCase("outputs", "run keys.min --state x.json\ncheck 1\n");
  WriteCase("frames", "run keys.min --frames 3\ncheck 1\n");
  WriteCase("no-check", "run keys.min\n");
  WriteCase("two-runs", "run keys.min\nrun keys.min\ncheck 1\n");
  WriteCase("bad-frame", "run keys.min\ncheck 1 x\n");
  WriteCase("unknown", "run keys.min\nshow 1\n");
  WriteCase("missing", "run none.min\ncheck 1\n");
  WriteCase("bad-option", "run keys.min --hold Q:1-2\ncheck 1\n");
  // Without a file named case it is no case: it gets no line in the output below and no place in
  // the totals.
  fs::create_directories(suite_ / "not-a-case");
  const RunResult run = Golden();
  EXPECT_EQ(run.status, 1);
  // The whole output is compared, which also fixes the order: by name, not in the order the cases
  // were written above. The ten lines add up to the totals in the last one.
  const std::string expected =
      "FAILED bad-frame: line 2: 'x' is not a frame from 0 to 1000000000\n"
      "FAILED bad-option: run: --hold: 'Q' is not a button (Left Right Up Down A B C Power Shake)\n"
      "FAILED frames: run: a case's run takes only --movie, --hold, --load-state, --grey and --zoom\n"
      "passed keys-a (3 frames)\n"
      "FAILED missing: Cant open file!\n"
      "FAILED movie: " + movie + ": the movie has 20 frames, fewer than --frames 21\n"
      "FAILED no-check: no check line\n"
      "FAILED outputs: run: a case's run takes only --movie, --hold, --load-state, --grey and --zoom\n"
      "FAILED two-runs: line 2: a second run line\n"
      "FAILED unknown: line 2: 'show' is neither run nor check\n"
      "1 passed, 9 failed\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(FailuresFolder(run.out), fs::path()) << "no picture differed: no folder";

  // The command line.
  struct Usage {
    std::vector<std::string> args;
    std::string err;
  };
  const Usage usages[] = {
      {{"--golden", (dir_ / "none").string()}, "zantivar-headless: '" + (dir_ / "none").string() + "' is not a directory\n"},
      {{"--golden", (suite_ / "not-a-case").string()}, "zantivar-headless: '" + (suite_ / "not-a-case").string() +
                                                           "' holds no case (a directory with a file named case)\n"},
      {{"--golden", suite_.string(), "--frames", "3"}, "zantivar-headless: with --golden the options go in its cases, not --frames\n"},
      {{(suite_ / "keys.min").string(), "--golden", suite_.string()}, "zantivar-headless: --golden takes its ROMs from its cases"},
      {{(suite_ / "keys.min").string(), "--rebaseline"}, "zantivar-headless: --rebaseline goes with --golden\n"},
      {{(suite_ / "keys.min").string(), "--cartridges", suite_.string()}, "zantivar-headless: --cartridges goes with --golden\n"},
  };
  for (const Usage& u : usages) {
    SCOPED_TRACE(u.args.back());
    const RunResult bad = Start(u.args);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.substr(0, u.err.size()), u.err);
  }
  std::ofstream(dir_ / "batch.txt") << Quoted((suite_ / "keys.min").string()) << " --golden " << Quoted(suite_.string())
                                    << "\n";
  const RunResult batch = Start({"--batch", (dir_ / "batch.txt").string()});
  // The suite is sound enough to run by itself, so status 2 here comes from --golden standing on a
  // batch line.
  EXPECT_EQ(batch.status, 2);
  EXPECT_NE(batch.err.find("line 1: zantivar-headless: --golden"), std::string::npos) << batch.err;
}
