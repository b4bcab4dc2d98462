// SPDX-License-Identifier: MIT
// zantivar-asm: assembles a source file into a cartridge image, or lists an image.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "files/files.h"
#include "files/path_clash.h"
#include "machine/version.h"

namespace {

const char* const Usage =
    "usage: zantivar-asm SOURCE -o IMAGE.min [--listing FILE] [--symbols FILE]\n"
    "       zantivar-asm --disassemble IMAGE.min [--from ADDR] [--count N] [--symbols FILE]\n"
    "       zantivar-asm --help | --version\n"
    "  --symbols writes the labels when assembling; when listing it reads them\n"
    "  (IMAGE.sym beside the image, when there is one, unless given).\n";

int UsageError(const char* why) {
  std::fprintf(stderr, "zantivar-asm: %s\n%s", why, Usage);
  return 2;
}

// A number as the assembler writes one: decimal digits, or hexadecimal digits after "0x",
// "0X" or "$"; nothing else (no sign, no blank), at most 32 bits.
bool ParseNumber(const char* text, uint32_t& value) {
  std::string_view s = text;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  } else if (s.size() > 1 && s[0] == '$') {
    s.remove_prefix(1);
    base = 16;
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    const int digit = c >= '0' && c <= '9'               ? c - '0'
                      : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                           : -1;
    if (digit < 0) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// Whether two paths name one file: the same file on disk, or, for files not made yet, the
// same name in the same directory.
bool SamePath(const std::string& a, const std::string& b) { return FindPathClash({}, {{"", a}, {"", b}}).has_value(); }

// Writes one output; says why it could not, and leaves what was there as it was.
bool WriteOutput(const std::string& path, std::string_view bytes) {
  const FileResult result = WriteFileAtomically(path, bytes);
  if (result) return true;
  std::fprintf(stderr, "zantivar-asm: cannot write '%s': %s\n", path.c_str(), FileErrorText(result).c_str());
  return false;
}

// Reads an input of at most cap bytes (cut there, or refused past it); says why it
// could not.
bool ReadInput(const std::string& path, std::size_t cap, OverCap overCap, std::string& bytes) {
  const FileResult result = ReadWholeFile(path, cap, bytes, overCap);
  if (result) return true;
  std::fprintf(stderr, "zantivar-asm: cannot read '%s': %s\n", path.c_str(), FileErrorText(result, cap).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source, output, listing, disassemble, symbols;
  uint32_t from = 0, count = 0;
  // The options that take a value: the name, where the value goes (text, or a number
  // checked by ParseNumber), and what the usage error says when it is missing or bad.
  struct ValueOption {
    const char* name;
    std::string* text;
    uint32_t* number;
    const char* missing;
  };
  const ValueOption valueOptions[] = {
      {"-o", &output, nullptr, "-o needs a file name"},
      {"--listing", &listing, nullptr, "--listing needs a file name"},
      {"--symbols", &symbols, nullptr, "--symbols needs a file name"},
      {"--disassemble", &disassemble, nullptr, "--disassemble needs an image"},
      {"--from", nullptr, &from, "--from needs an address"},
      {"--count", nullptr, &count, "--count needs a number"},
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const ValueOption* option = nullptr;
    for (const ValueOption& o : valueOptions)
      if (a == o.name) option = &o;
    if (option) {
      const char* v = i + 1 < argc ? argv[++i] : nullptr;
      if (!v || (option->number && !ParseNumber(v, *option->number))) return UsageError(option->missing);
      if (option->text) *option->text = v;
    } else if (a == "-h" || a == "--help") {
      return AnswerOnStandardOutput("zantivar-asm", Usage);
    } else if (a == "--version") {
      return AnswerOnStandardOutput("zantivar-asm", VersionLine("zantivar-asm"));
    } else if (!a.empty() && a[0] == '-') {
      return UsageError(("unknown option " + a).c_str());
    } else if (source.empty()) {
      source = a;
    } else {
      return UsageError("more than one source file");
    }
  }

  if (!disassemble.empty()) {
    if (!source.empty() || !output.empty()) return UsageError("--disassemble takes no source or -o");
    // The image as far as the address space goes; a longer file is cut there.
    std::string bytes;
    if (!ReadInput(disassemble, 0x100000, OverCap::Cut, bytes)) return 1;
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    if (from != 0 && from >= image.size())
      return UsageError(("--from is past the end of the image (" + std::to_string(image.size()) + " bytes)").c_str());
    // The labels: the file named, or the one beside the image if there is one.
    SymbolTable table;
    std::string why;
    if (ReadSymbolsFor(disassemble, symbols, table, why) == SymbolsRead::Failed) {
      std::fprintf(stderr, "zantivar-asm: %s\n", why.c_str());
      return 1;
    }
    std::fputs(DisassembleListing(image, from, count, table.empty() ? nullptr : &table).c_str(), stdout);
    return 0;
  }

  if (source.empty()) return UsageError("no source file");
  if (output.empty()) return UsageError("no output file (-o)");
  // No output may overwrite the source or another output.
  if (SamePath(output, source)) return UsageError("-o names the source file");
  if (!listing.empty() && SamePath(listing, source)) return UsageError("--listing names the source file");
  if (!symbols.empty() && SamePath(symbols, source)) return UsageError("--symbols names the source file");
  if (!listing.empty() && SamePath(listing, output)) return UsageError("--listing names the same file as -o");
  if (!symbols.empty() && SamePath(symbols, output)) return UsageError("--symbols names the same file as -o");
  if (!listing.empty() && !symbols.empty() && SamePath(listing, symbols))
    return UsageError("--listing and --symbols name the same file");
  AsmResult result = Assemble(source);
  if (!result.ok) {
    for (const AsmError& e : result.errors) std::fprintf(stderr, "%s\n", FormatAsmError(e).c_str());
    return 1;
  }
  // Nor any file the assembly read: an included source, an .incbin.
  if (std::optional<PathClash> clash =
          FindPathClash(result.inputs, {{"-o", output}, {"--listing", listing}, {"--symbols", symbols}}))
    return UsageError(PathClashText(*clash).c_str());
  if (!WriteOutput(output, std::string_view(reinterpret_cast<const char*>(result.image.data()), result.image.size())))
    return 1;
  if (!listing.empty() && !WriteOutput(listing, result.listing)) return 1;
  std::vector<Symbol> named = result.labels;
  named.insert(named.end(), result.data.begin(), result.data.end());
  if (!symbols.empty() && !WriteOutput(symbols, FormatSymbolFile(named))) return 1;
  return 0;
}
