// zantivar-asm: assembles a source file into a cartridge image, or lists an image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "asm/assembler.h"

namespace {

const char* const Usage =
    "usage: zantivar-asm SOURCE -o IMAGE.min [--listing FILE] [--symbols FILE]\n"
    "       zantivar-asm --disassemble IMAGE.min [--from ADDR] [--count N] [--symbols FILE]\n"
    "  --symbols writes the labels when assembling; when listing it reads them\n"
    "  (IMAGE.sym beside the image, when there is one, unless given).\n";

int UsageError(const char* why) {
  std::fprintf(stderr, "zantivar-asm: %s\n%s", why, Usage);
  return 2;
}

bool ParseNumber(const char* text, uint32_t& value) {
  std::string s = text;
  int base = 10;
  if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
    s = s.substr(2);
    base = 16;
  } else if (!s.empty() && s[0] == '$') {
    s = s.substr(1);
    base = 16;
  }
  if (s.empty()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, base);
  if (*end != '\0' || v > 0xFFFFFFFFul) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string source, output, listing, disassemble, symbols;
  uint32_t from = 0, count = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (a == "-o") {
      const char* v = next("-o");
      if (!v) return UsageError("-o needs a file name");
      output = v;
    } else if (a == "--listing") {
      const char* v = next("--listing");
      if (!v) return UsageError("--listing needs a file name");
      listing = v;
    } else if (a == "--symbols") {
      const char* v = next("--symbols");
      if (!v) return UsageError("--symbols needs a file name");
      symbols = v;
    } else if (a == "--disassemble") {
      const char* v = next("--disassemble");
      if (!v) return UsageError("--disassemble needs an image");
      disassemble = v;
    } else if (a == "--from") {
      const char* v = next("--from");
      if (!v || !ParseNumber(v, from)) return UsageError("--from needs an address");
    } else if (a == "--count") {
      const char* v = next("--count");
      if (!v || !ParseNumber(v, count)) return UsageError("--count needs a number");
    } else if (a == "-h" || a == "--help") {
      std::fputs(Usage, stdout);
      return 0;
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
    std::string bytes;
    if (!ReadFileFromDisk(disassemble, bytes)) {
      std::fprintf(stderr, "zantivar-asm: cannot read '%s'\n", disassemble.c_str());
      return 1;
    }
    if (bytes.size() > 0x100000) bytes.resize(0x100000);
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    // The labels: the file named, or the one beside the image if there is one.
    SymbolTable table;
    const bool named = !symbols.empty();
    const std::string symbolPath = named ? symbols : SymbolFileBeside(disassemble);
    std::string text;
    if (ReadFileFromDisk(symbolPath, text)) {
      SymbolFileError error;
      if (text.size() > SymbolFileMaxBytes || !ParseSymbolFile(text, table, error)) {
        if (text.size() > SymbolFileMaxBytes) error = {1, "larger than 16 MiB"};
        std::fprintf(stderr, "zantivar-asm: %s:%d: error: %s\n", symbolPath.c_str(), error.line, error.message.c_str());
        return 1;
      }
    } else if (named) {
      std::fprintf(stderr, "zantivar-asm: cannot read '%s'\n", symbolPath.c_str());
      return 1;
    }
    std::fputs(DisassembleListing(image, from, count, table.empty() ? nullptr : &table).c_str(), stdout);
    return 0;
  }

  if (source.empty()) return UsageError("no source file");
  if (output.empty()) return UsageError("no output file (-o)");
  AsmResult result = Assemble(source);
  if (!result.ok) {
    for (const AsmError& e : result.errors) std::fprintf(stderr, "%s\n", FormatAsmError(e).c_str());
    return 1;
  }
  if (!WriteFile(output, std::string(result.image.begin(), result.image.end()))) {
    std::fprintf(stderr, "zantivar-asm: cannot write '%s'\n", output.c_str());
    std::remove(output.c_str());
    return 1;
  }
  if (!listing.empty() && !WriteFile(listing, result.listing)) {
    std::fprintf(stderr, "zantivar-asm: cannot write '%s'\n", listing.c_str());
    return 1;
  }
  if (!symbols.empty() && !WriteFile(symbols, FormatSymbolFile(result.labels))) {
    std::fprintf(stderr, "zantivar-asm: cannot write '%s'\n", symbols.c_str());
    return 1;
  }
  return 0;
}
