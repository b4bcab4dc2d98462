// SPDX-License-Identifier: MIT
// A two-pass assembler over the CPU's instruction table. Pass one parses every line,
// picks each instruction's table entry (the lengths never depend on operand values) and
// places the labels; pass two evaluates the operands and emits the bytes.
#include "asm/assembler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "bus/memory.h"
#include "cpu/instruction_table.h"
#include "debug/disassembler.h"
#include "debug/symbols.h"
#include "files/files.h"

namespace {

// One past the last 20-bit address, $FFFFF. It has to stay a power of two, because Distance uses
// AddressLimit - 1 as a bit mask.
constexpr int64_t AddressLimit = 0x100000;
// The main file loads at depth 0, so an include at depth 16 is still read and one at depth 17 is
// refused. This also ends a file that includes itself.
constexpr int MaxIncludeDepth = 16;
// Source lines after the includes are expanded. The depth limit alone still lets a file
// that includes another twice on each of 16 levels expand to 2^16 copies: the count of
// expanded lines is capped as well, and loading stops at the cap.
constexpr std::size_t MaxSourceLines = 1 << 20;
// Further errors are dropped, not counted. Load stops reading once the list is full, since nothing
// it found could still be reported.
constexpr std::size_t MaxErrors = 50;

// The cast to unsigned char matters because toupper is undefined for negative char values. The
// length never changes, so a position found in the upper-case copy is valid in the source text
// too; ExpressionOf relies on that.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Removes all blanks: operand shapes compare without them.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One line as read, with its number inside its own file and not in the expanded source. The text
// keeps its comment, because the listing prints it whole; Parse strips the comment again for
// itself.
struct SourceLine {
  std::string file;
  int number = 0;
  std::string text;
};

// A piece of text with the column (1-based) at which it starts in its line.
struct Piece {
  std::string text;
  int column = 1;
};

// Empty stands for blank lines, comments, lines with only a label, and .include lines. They emit
// nothing but stay in the statement list, so that a label has a statement to take its address from
// and the listing shows the line.
enum class StatementKind { Empty, Instruction, Org, Db, Dw, Fill, Incbin, Equ };

struct Statement {
  const SourceLine* line = nullptr;
  StatementKind kind = StatementKind::Empty;
  std::string scope;                 // the global label in force, for local labels
  const InstructionInfo* entry = nullptr;
  std::vector<Piece> operands;       // instruction operands or directive arguments
  std::shared_ptr<const std::string> data;  // .incbin contents, one copy per file
  std::string equName;
  uint32_t address = 0;
  uint32_t size = 0;
};

// ---- Expressions ----

class Evaluator {
 public:
  // The symbol map is held by reference and must outlive the evaluator; the scope is copied. Value
  // builds a new evaluator for each expression, so the nesting depth starts from zero each time.
  Evaluator(const std::map<std::string, int64_t>& symbols, const std::string& scope, int64_t here)
      : symbols_(symbols), scope_(scope), here_(here) {}

  // Evaluates the whole text; on failure sets error (message and column offset).
  std::optional<int64_t> Evaluate(const std::string& text) {
    text_ = text;
    pos_ = 0;
    error_.clear();
    std::optional<int64_t> v = Or();
    if (!v) return std::nullopt;
    SkipBlanks();
    // Text left over after a complete expression is an error. Without this check "5 6" would
    // quietly evaluate to 5.
    if (pos_ < text_.size()) return Fail("unexpected '" + std::string(1, text_[pos_]) + "' in expression");
    return v;
  }

  const std::string& error() const { return error_; }
  std::size_t errorOffset() const { return errorPos_; }
  bool undefined() const { return undefined_; }
  // The key (scope added to a .local) of the first undefined name met.
  const std::string& undefinedKey() const { return undefinedKey_; }

 private:
  // Keeps the first error only. The innermost parser knows the exact place, and its callers pass
  // the empty result upwards or call Fail again without effect. The empty optional is returned so
  // that a caller can write "return Fail(...)".
  std::optional<int64_t> Fail(const std::string& message) {
    if (error_.empty()) {
      error_ = message;
      errorPos_ = pos_;
    }
    return std::nullopt;
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  // Consumes the operator only if it matches in full; otherwise only blanks are skipped. At the
  // end of the text the comparison sees an empty string and fails, so no separate length check is
  // needed.
  bool Take(const char* op) {
    SkipBlanks();
    std::size_t n = std::char_traits<char>::length(op);
    if (text_.compare(pos_, n, op) == 0) {
      // "<" and ">" alone are not operators; keep "<<" from matching "<".
      pos_ += n;
      return true;
    }
    return false;
  }

  // One precedence level, left-associative: it reads an operand through next, then folds in
  // further operands while one of its operators follows. For "10 - 3 - 2" left goes from 10 to 7
  // to 5. An empty result from apply means a division by zero, the one way in which an operator
  // here can fail.
  template <typename Next, typename Apply>
  std::optional<int64_t> Binary(Next next, std::initializer_list<const char*> ops, Apply apply) {
    std::optional<int64_t> left = (this->*next)();
    while (left) {
      const char* found = nullptr;
      for (const char* op : ops) {
        if (Take(op)) {
          found = op;
          break;
        }
      }
      if (!found) break;
      // Remembered so that a division by zero is reported just behind the operator, at the
      // divisor, and not behind it where parsing has already moved on.
      std::size_t at = pos_;
      std::optional<int64_t> right = (this->*next)();
      if (!right) return std::nullopt;
      std::optional<int64_t> r = apply(found, *left, *right);
      if (!r) {
        pos_ = at;
        return Fail("division by zero");
      }
      left = r;
    }
    return left;
  }

  // The lowest precedence, and the entry point for a whole expression or a parenthesised one. Each
  // level calls the next tighter one: | then ^ then & then shifts, then + and -, then * and /,
  // then the signs. So "1 + 2 << 3" is (1 + 2) << 3 = 24.
  std::optional<int64_t> Or() {
    return Binary(&Evaluator::Xor, {"|"}, [](const char*, int64_t a, int64_t b) -> std::optional<int64_t> { return a | b; });
  }
  std::optional<int64_t> Xor() {
    return Binary(&Evaluator::And, {"^"}, [](const char*, int64_t a, int64_t b) -> std::optional<int64_t> { return a ^ b; });
  }
  std::optional<int64_t> And() {
    return Binary(&Evaluator::Shift, {"&"}, [](const char*, int64_t a, int64_t b) -> std::optional<int64_t> { return a & b; });
  }
  std::optional<int64_t> Shift() {
    return Binary(&Evaluator::Add, {"<<", ">>"}, [](const char* op, int64_t a, int64_t b) -> std::optional<int64_t> {
      // C++ leaves a shift by a negative count or by 64 and more undefined, so those counts give
      // 0. The left shift below goes through uint64_t so that bits may leave at the top.
      if (b < 0 || b > 63) return int64_t{0};
      return op[0] == '<' ? static_cast<int64_t>(static_cast<uint64_t>(a) << b) : a >> b;
    });
  }
  std::optional<int64_t> Add() {
    return Binary(&Evaluator::Mul, {"+", "-"}, [](const char* op, int64_t a, int64_t b) -> std::optional<int64_t> {
      return op[0] == '+' ? a + b : a - b;
    });
  }
  std::optional<int64_t> Mul() {
    return Binary(&Evaluator::Unary, {"*", "/"}, [](const char* op, int64_t a, int64_t b) -> std::optional<int64_t> {
      // Multiplied as unsigned, where overflow wraps around; signed overflow would be undefined.
      if (op[0] == '*') return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
      if (b == 0) return std::nullopt;
      // The one quotient that does not fit in 64 bits, and a trap on some processors. The dividend
      // is returned, which is what wrapping would give. Other quotients are cut towards zero: -7 /
      // 2 is -3.
      if (a == INT64_MIN && b == -1) return a;
      return a / b;
    });
  }

  std::optional<int64_t> Unary() {
    // Signs recurse here directly, and parentheses come back here through Primary and Or, so this
    // single counter bounds both "----1" and "((((1))))". Without it a long line could exhaust the
    // stack. A failure leaves the counter raised, which does no harm because it ends the whole
    // evaluation.
    if (++depth_ > 200) return Fail("expression nested too deeply");
    std::optional<int64_t> v;
    if (Take("-")) {
      v = Unary();
      if (v) v = static_cast<int64_t>(0 - static_cast<uint64_t>(*v));
    } else if (Take("~")) {
      v = Unary();
      if (v) v = ~*v;
    } else if (Take("+")) {
      v = Unary();
    } else {
      v = Primary();
    }
    --depth_;
    return v;
  }

  // Reads digits from pos_, after the caller has skipped any prefix. For "$1F" the value goes from
  // 1 to 1 * 16 + 15 = 31. It stops at the first character that is no digit of the base.
  std::optional<int64_t> Digits(int base, const char* what) {
    std::size_t start = pos_;
    uint64_t value = 0;
    while (pos_ < text_.size()) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
      int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
      if (d >= base) break;
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      // Checked after each digit, so value is below 2^32 before the next multiplication and cannot
      // overflow 64 bits however long the number is. The position goes back to the first digit for
      // the error column.
      if (value > 0xFFFFFFFFull) {
        pos_ = start;
        return Fail(std::string(what) + " number too large");
      }
      ++pos_;
    }
    if (pos_ == start) return Fail(std::string("missing digits of a ") + what + " number");
    // Catches a number that runs straight into a letter or a digit of a higher base: "%12" stops
    // at the 2 and "12AB" at the A. Both are reported here and not as a stray character later.
    if (pos_ < text_.size() && IsIdentChar(text_[pos_])) return Fail(std::string("bad digit in a ") + what + " number");
    return static_cast<int64_t>(value);
  }

  std::optional<int64_t> Primary() {
    SkipBlanks();
    if (pos_ >= text_.size()) return Fail("missing value");
    char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      std::optional<int64_t> v = Or();
      if (!v) return std::nullopt;
      if (!Take(")")) return Fail("missing ')'");
      return v;
    }
    if (c == '$') {
      ++pos_;
      if (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) return Digits(16, "hexadecimal");
      return here_;  // "$" alone: the address of the current line
    }
    if (c == '%') {
      ++pos_;
      return Digits(2, "binary");
    }
    if (c == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      pos_ += 2;
      return Digits(16, "hexadecimal");
    }
    if (std::isdigit(static_cast<unsigned char>(c))) return Digits(10, "decimal");
    if (c == '\'') {
      ++pos_;
      if (pos_ >= text_.size()) return Fail("unterminated character");
      int64_t v = static_cast<unsigned char>(text_[pos_++]);
      if (v == '\\') {
        if (pos_ >= text_.size()) return Fail("unterminated character");
        char e = text_[pos_++];
        v = e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? 0 : e == 'r' ? '\r' : static_cast<unsigned char>(e);
      }
      if (pos_ >= text_.size() || text_[pos_] != '\'') return Fail("unterminated character");
      ++pos_;
      return v;
    }
    if (IsIdentStart(c) || c == '.') {
      std::size_t start = pos_;
      ++pos_;
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
      // owner.local names another routine's local label.
      if (c != '.' && pos_ + 1 < text_.size() && text_[pos_] == '.' && IsIdentChar(text_[pos_ + 1])) {
        ++pos_;
        while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
      }
      std::string name = text_.substr(start, pos_ - start);
      if (name == ".") return Fail("missing label name");
      std::string key = name[0] == '.' ? scope_ + name : name;
      auto it = symbols_.find(key);
      if (it == symbols_.end()) {
        pos_ = start;
        if (!undefined_) undefinedKey_ = key;
        undefined_ = true;
        return Fail("undefined label '" + name + "'");
      }
      return it->second;
    }
    return Fail("unexpected '" + std::string(1, c) + "' in expression");
  }

  const std::map<std::string, int64_t>& symbols_;
  std::string scope_;
  int64_t here_;
  std::string text_;
  std::size_t pos_ = 0;
  std::string error_;
  std::size_t errorPos_ = 0;
  bool undefined_ = false;
  std::string undefinedKey_;
  int depth_ = 0;
};

// ---- Operand shapes ----

struct TableEntry {
  const InstructionInfo* info;
  std::string mnemonic;
  std::vector<SyntaxOperand> operands;
};

// Built on the first call and shared by later runs. Entries without a syntax string are left out,
// so they can never be chosen. The order of InstructionTable is kept, and it matters:
// ParseInstruction takes the first entry that fits.
const std::vector<TableEntry>& AssemblerTable() {
  static const std::vector<TableEntry> table = [] {
    std::vector<TableEntry> t;
    for (const InstructionInfo& info : InstructionTable) {
      if (!info.syntax) continue;
      TableEntry e{&info, {}, {}};
      ParseInstructionSyntax(info.syntax, e.mnemonic, e.operands);
      t.push_back(std::move(e));
    }
    return t;
  }();
  return table;
}

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Whether the inside of brackets names a register form rather than an address.
bool IsRegisterInside(const std::string& inside) {
  static const char* const Forms[] = {"HL", "IX", "IY", "BA", "SP"};
  for (const char* f : Forms)
    if (inside == f) return true;
  // Only a register name followed by a sign, or BR followed by a colon, counts as a register form.
  // A label such as IXTAB shares the first letters but is still taken as an address.
  return StartsWith(inside, "BR:") || StartsWith(inside, "IX+") || StartsWith(inside, "IX-") ||
         StartsWith(inside, "IY+") || StartsWith(inside, "IY-");
}

bool Bracketed(const std::string& u) { return u.size() >= 2 && u.front() == '[' && u.back() == ']'; }

// Judges the shape of an operand only, without evaluating it, so it works while labels are still
// unknown. The text is compared in upper case and without blanks, so "[ hl ]" equals the literal
// "[HL]". Abs and Vector accept the same text: where two entries differ in nothing else, the first
// in the table wins.
bool Matches(const SyntaxOperand& p, const std::string& source) {
  std::string u = Upper(Squeeze(source));
  switch (p.slot) {
    case OperandSlot::Literal: return u == p.literal;
    case OperandSlot::Imm8:
    case OperandSlot::Imm16: return u.size() > 1 && u[0] == '#';
    case OperandSlot::Br: return Bracketed(u) && StartsWith(u, "[BR:") && u.size() > 5;
    // The size check demands something after the sign, as "[IX+]" has five characters. "[IX+L]" is
    // left for a literal pattern, since there L is the register and not an expression.
    case OperandSlot::IxDisp: return Bracketed(u) && (StartsWith(u, "[IX+") || StartsWith(u, "[IX-")) && u != "[IX+L]" && u.size() > 5;
    case OperandSlot::IyDisp: return Bracketed(u) && (StartsWith(u, "[IY+") || StartsWith(u, "[IY-")) && u != "[IY+L]" && u.size() > 5;
    case OperandSlot::Abs:
    case OperandSlot::Vector: return Bracketed(u) && u.size() > 2 && !IsRegisterInside(u.substr(1, u.size() - 2));
    case OperandSlot::Rel8:
    // A bare word can be a branch target or a register or condition name. Reserved words are
    // turned away, so that an entry with a literal operand gets its chance.
    case OperandSlot::Rel16: return !u.empty() && u[0] != '#' && u[0] != '[' && !IsReservedWord(u);
  }
  return false;
}

// The expression part of a source operand, and its column offset within the operand.
std::string ExpressionOf(OperandSlot slot, const std::string& source, std::size_t& offset) {
  std::size_t b = 0;
  while (b < source.size() && std::isspace(static_cast<unsigned char>(source[b]))) ++b;
  std::size_t e = source.size();
  while (e > b && std::isspace(static_cast<unsigned char>(source[e - 1]))) --e;
  switch (slot) {
    case OperandSlot::Imm8:
    case OperandSlot::Imm16: ++b; break;  // '#'
    case OperandSlot::Abs:
    case OperandSlot::Vector: ++b; --e; break;
    // Begins behind the colon and drops the bracket: in "[BR:$20]" b becomes 4 and e becomes 7,
    // which leaves "$20".
    case OperandSlot::Br: b = source.find(':', b) + 1; --e; break;
    case OperandSlot::IxDisp:
    case OperandSlot::IyDisp: {
      // "[IX+5]" -> "+5", "[IX-5]" -> "-5"
      std::size_t x = Upper(source).find(slot == OperandSlot::IxDisp ? "IX" : "IY", b);
      // The sign stays part of the expression and is read by Unary as a prefix. So "[IX-5+2]"
      // yields "-5+2" = -3, and not minus the sum.
      b = x + 2;
      --e;
      break;
    }
    default: break;
  }
  offset = b;
  return e > b ? source.substr(b, e - b) : std::string();
}

// ---- The assembler proper ----

class Assembler {
 public:
  explicit Assembler(const AsmFileReader& reader) : reader_(reader) {}

  AsmResult Run(const std::string& path) {
    AsmResult result;
    std::string text;
    if (!Read(path, text, "the source", nullptr, 1)) {
      if (errors_.empty()) Error(nullptr, 1, "cannot read '" + path + "'", path);
    } else {
      Load(path, text, 0, nullptr);
      if (errors_.empty()) Parse();
      if (errors_.empty()) Place();
      if (errors_.empty()) Emit(result);
    }
    for (const std::string& key : labelOrder_) result.labels.push_back({static_cast<uint32_t>(symbols_[key]), key});
    for (const Statement& st : statements_) {
      if (st.kind != StatementKind::Equ) continue;
      auto value = symbols_.find(st.equName);
      if (value != symbols_.end() && value->second >= RamStart && value->second < CartridgeStart)
        result.data.push_back({static_cast<uint32_t>(value->second), st.equName, SymbolKind::Data});
    }
    result.errors = errors_;
    result.inputs = inputs_;
    result.ok = errors_.empty();
    if (!result.ok) {
      result.image.clear();
      result.listing.clear();
      result.labels.clear();
      result.data.clear();
    }
    return result;
  }

 private:
  void Error(const SourceLine* line, int column, const std::string& message, const std::string& file = {}) {
    if (errors_.size() >= MaxErrors) return;
    AsmError e;
    e.file = line ? line->file : file;
    e.line = line ? line->number : 1;
    e.column = column;
    e.message = message;
    errors_.push_back(e);
  }

  // Reads a file the assembly needs through the reader, within the cap on all the bytes
  // read; false when it could not, with the error said (at line, column) when the file is
  // larger than the cap or the sum of the files read passes it. A plain failure to read is
  // said by the caller.
  bool Read(const std::string& path, std::string& contents, const char* what, const SourceLine* line, int column) {
    if (totalTooLarge_) return false;
    if (!reader_(path, contents)) {
      const bool tooLarge = contents == ReaderTooLarge;
      contents.clear();
      if (!tooLarge) return false;
      Error(line, column, "'" + path + "' is larger than 16 MiB", path);
      totalTooLarge_ = true;
      return false;
    }
    if (contents.size() > TextFileMaxBytes - totalRead_) {
      Error(line, column, "the files read come to more than 16 MiB in all at '" + path + "'", path);
      totalTooLarge_ = true;
      contents.clear();
      return false;
    }
    totalRead_ += contents.size();
    if (inputNames_.insert(path).second) inputs_.push_back({what, path});
    return true;
  }

  static std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }

  // Relative names are taken from the directory of the file that contains the directive, not from
  // that of the main file: "gfx/a.s" including "b.s" reads "gfx/b.s".
  static std::string Resolve(const std::string& from, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return DirectoryOf(from) + name;
  }

  // Strips a comment, keeping ';' inside strings and character literals.
  static std::string StripComment(const std::string& s) {
    bool dq = false, sq = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      // Skips the escaped character, so that a quote behind a backslash does not end the string.
      // Only the tail of a line is ever cut, so columns in the result match those in the raw line.
      if (c == '\\' && (dq || sq)) {
        ++i;
        continue;
      }
      if (c == '"' && !sq) dq = !dq;
      else if (c == '\'' && !dq) sq = !sq;
      else if (c == ';' && !dq && !sq) return s.substr(0, i);
    }
    return s;
  }

  // Reads a file's lines, expanding .include in place.
  void Load(const std::string& path, const std::string& text, int depth, const SourceLine* from) {
    if (totalTooLarge_) return;
    if (depth > MaxIncludeDepth) {
      Error(from, 1, "includes nested too deeply");
      return;
    }
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
      ++number;
      if (errors_.size() >= MaxErrors || totalTooLarge_) break;  // nothing more can be reported
      if (lines_.size() >= MaxSourceLines) {
        if (!tooLong_) Error(from, 1, "source too long: more than " + std::to_string(MaxSourceLines) + " lines", path);
        tooLong_ = true;
        break;
      }
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      auto line = std::make_unique<SourceLine>(SourceLine{path, number, raw});
      std::string code = Trim(StripComment(raw));
      if (Upper(code.substr(0, 8)) == ".INCLUDE" && (code.size() == 8 || std::isspace(static_cast<unsigned char>(code[8])))) {
        std::string name;
        if (!QuotedName(code.substr(8), name)) {
          Error(line.get(), static_cast<int>(raw.find('.')) + 1, ".include needs a file name in quotes");
        } else {
          std::string target = Resolve(path, name);
          std::string contents;
          const int column = static_cast<int>(raw.find('.')) + 1;
          if (Read(target, contents, ".include", line.get(), column))
            Load(target, contents, depth + 1, line.get());
          else if (!totalTooLarge_)
            Error(line.get(), column, "cannot read '" + target + "'");
        }
        lines_.push_back(std::move(line));
        continue;
      }
      lines_.push_back(std::move(line));
    }
  }

  static bool QuotedName(const std::string& arg, std::string& name) {
    std::string t = Trim(arg);
    // Three characters are the least for a name between quotes, so an empty name is refused.
    // Escapes are not interpreted here.
    if (t.size() < 3 || t.front() != '"' || t.back() != '"') return false;
    name = t.substr(1, t.size() - 2);
    return true;
  }

  // Splits the operand text into pieces with their columns.
  static std::vector<Piece> Pieces(const std::string& raw, std::size_t start, const std::string& text) {
    std::vector<Piece> out;
    std::size_t offset = 0;
    for (const std::string& op : SplitOperands(text)) {
      std::size_t lead = 0;
      while (lead < op.size() && std::isspace(static_cast<unsigned char>(op[lead]))) ++lead;
      // The column is 1-based and points at the first non-blank character. For "ADD A, 5" the
      // operands start at 4: "A" gets column 5, and " 5" has offset 2 and one leading blank, so 4
      // + 2 + 1 + 1 = 8.
      out.push_back({Trim(op), static_cast<int>(start + offset + lead) + 1});
      // The extra 1 is the separator. The sum is right only while SplitOperands keeps the blanks
      // in its pieces.
      offset += op.size() + 1;
    }
    (void)raw;
    return out;
  }

  void DefineLabel(const SourceLine* line, int column, const std::string& name, const std::string& scope,
                   Statement& st) {
    (void)st;
    std::string key = NameKey(name, scope);
    if (name[0] != '.' && IsReservedWord(IsLocalName(name) ? OwnerOf(name) : name)) {
      Error(line, column, "'" + std::string(IsLocalName(name) ? OwnerOf(name) : name) +
                              "' is a register or condition name, not a label");
      return;
    }
    if (labelLines_.count(key)) {
      Error(line, column, "duplicate label '" + name + "'");
      return;
    }
    labelLines_[key] = line;
    labelPlaces_.emplace_back(statements_.size(), key);  // placed at the address of this statement
    labelOrder_.push_back(key);
  }

  // The key a name is kept under: .local belongs to the global label in force; a global
  // and owner.local stand for themselves.
  static std::string NameKey(const std::string& name, const std::string& scope) {
    return name[0] == '.' ? scope + name : name;
  }

  // NAME = value: the name as a label would be written (a global, .local or owner.local).
  bool DefineEquate(const SourceLine* line, int column, const std::string& name, Statement& st) {
    std::string key = NameKey(name, st.scope);
    std::string_view head = IsLocalName(name) ? OwnerOf(name) : std::string_view(name);
    if (IsReservedWord(head)) {
      Error(line, column, "'" + std::string(head) + "' is a register or condition name, not a label");
    } else if (!IsSymbolName(key)) {
      Error(line, column, "bad name '" + name + "'");
    } else if (labelLines_.count(key)) {
      Error(line, column, "duplicate label '" + name + "'");
    } else {
      // Recorded so that later definitions collide with it, but not added to labelOrder_: equates
      // are values and do not appear among the labels of the result.
      labelLines_[key] = line;
      st.kind = StatementKind::Equ;
      st.equName = key;
      return true;
    }
    return false;
  }

  // Turns each line into one statement, in the order "label: word operands", where each part may
  // be missing. Errors are noted and parsing goes on with the next line.
  void Parse() {
    std::string scope;
    for (const auto& linePtr : lines_) {
      const SourceLine* line = linePtr.get();
      std::string code = StripComment(line->text);
      Statement st;
      st.line = line;
      std::size_t pos = 0;
      auto skip = [&] {
        while (pos < code.size() && std::isspace(static_cast<unsigned char>(code[pos]))) ++pos;
      };
      skip();
      // A label: a name followed by ':'.
      std::size_t nameStart = pos;
      std::size_t p = pos;
      if (p < code.size() && (IsIdentStart(code[p]) || code[p] == '.')) {
        ++p;
        while (p < code.size() && IsIdentChar(code[p])) ++p;
        // owner.local: a local label defined from outside its routine.
        if (code[nameStart] != '.' && p + 1 < code.size() && code[p] == '.' && IsIdentChar(code[p + 1])) {
          ++p;
          while (p < code.size() && IsIdentChar(code[p])) ++p;
        }
        if (p < code.size() && code[p] == ':') {
          std::string name = code.substr(nameStart, p - nameStart);
          if (name == ".") {
            Error(line, static_cast<int>(nameStart) + 1, "missing label name");
          } else {
            // Done before the label is defined and before the scope is stored in the statement, so
            // that in "main: JR .x" the .x already belongs to main. Defining owner.local leaves
            // the scope alone.
            if (!IsLocalName(name)) scope = name;
            DefineLabel(line, static_cast<int>(nameStart) + 1, name, scope, st);
          }
          pos = p + 1;
          skip();
        }
      }
      st.scope = scope;
      if (pos >= code.size()) {
        statements_.push_back(std::move(st));
        continue;
      }
      // The statement word.
      std::size_t wordStart = pos;
      while (pos < code.size() && !std::isspace(static_cast<unsigned char>(code[pos])) && code[pos] != '=') ++pos;
      std::string word = code.substr(wordStart, pos - wordStart);
      skip();
      std::string rest = code.substr(pos);
      int wordColumn = static_cast<int>(wordStart) + 1;

      // "NAME = value" and "NAME .equ value"
      std::string restUpper = Upper(rest);
      // The blank or the end of the line after the word is needed so that a longer word that
      // merely begins with .equ is not taken for it.
      bool equWord = StartsWith(restUpper, ".EQU") &&
                     (rest.size() == 4 || std::isspace(static_cast<unsigned char>(rest[4])));
      if ((!rest.empty() && rest[0] == '=') || equWord) {
        std::size_t skipLen = rest[0] == '=' ? 1 : 4;
        if (DefineEquate(line, wordColumn, word, st)) st.operands = Pieces(code, pos + skipLen, rest.substr(skipLen));
        statements_.push_back(std::move(st));
        continue;
      }
      std::string upper = Upper(word);
      // The word is not empty here: it could only be empty in front of an "=", and that case was
      // handled above.
      if (upper[0] == '.') {
        ParseDirective(line, upper, wordColumn, code, pos, rest, st);
      } else {
        ParseInstruction(line, upper, wordColumn, code, pos, rest, st);
      }
      statements_.push_back(std::move(st));
    }
  }

  void ParseDirective(const SourceLine* line, const std::string& word, int column, const std::string& code,
                      std::size_t pos, const std::string& rest, Statement& st) {
    st.operands = Pieces(code, pos, rest);
    if (word == ".ORG") {
      st.kind = StatementKind::Org;
      if (st.operands.size() != 1) Error(line, column, ".org takes one address");
    } else if (word == ".DB" || word == ".BYTE") {
      st.kind = StatementKind::Db;
      if (st.operands.empty()) Error(line, column, ".db needs at least one value");
    } else if (word == ".DW" || word == ".WORD") {
      st.kind = StatementKind::Dw;
      if (st.operands.empty()) Error(line, column, ".dw needs at least one value");
    } else if (word == ".FILL") {
      st.kind = StatementKind::Fill;
      if (st.operands.empty() || st.operands.size() > 2) Error(line, column, ".fill takes a count and an optional value");
    } else if (word == ".INCBIN") {
      st.kind = StatementKind::Incbin;
      std::string name;
      if (!QuotedName(rest, name)) {
        Error(line, column, ".incbin needs a file name in quotes");
      } else {
        std::string target = Resolve(line->file, name);
        auto cached = binaries_.find(target);
        if (cached == binaries_.end()) {
          std::string contents;
          if (Read(target, contents, ".incbin", line, column)) {
            cached = binaries_.emplace(target, std::make_shared<const std::string>(std::move(contents))).first;
          } else if (!totalTooLarge_) {
            Error(line, column, "cannot read '" + target + "'");
          }
        }
        if (cached != binaries_.end()) st.data = cached->second;
      }
    } else if (word == ".INCLUDE") {
      st.kind = StatementKind::Empty;  // expanded while loading
    } else if (word == ".EQU") {
      // ".equ NAME, value"
      if (st.operands.size() != 2 || st.operands[0].text.empty() ||
          !(IsIdentStart(st.operands[0].text[0]) || st.operands[0].text[0] == '.')) {
        Error(line, column, ".equ takes a name and a value");
        return;
      }
      const std::string name = st.operands[0].text;
      if (DefineEquate(line, st.operands[0].column, name, st)) st.operands.erase(st.operands.begin());
    } else {
      Error(line, column, "unknown directive '" + Trim(code.substr(static_cast<std::size_t>(column - 1), word.size())) + "'");
    }
  }

  void ParseInstruction(const SourceLine* line, const std::string& mnemonic, int column, const std::string& code,
                        std::size_t pos, const std::string& rest, Statement& st) {
    st.operands = Pieces(code, pos, rest);
    bool known = false;
    // Tries the entries in table order and takes the first whose operand count and shapes all fit.
    // Whether a value is in range is not looked at: a number too large for the chosen form is an
    // error in Emit, and no wider form is tried.
    for (const TableEntry& e : AssemblerTable()) {
      if (e.mnemonic != mnemonic) continue;
      known = true;
      if (e.operands.size() != st.operands.size()) continue;
      bool all = true;
      for (std::size_t i = 0; i < e.operands.size() && all; ++i) all = Matches(e.operands[i], st.operands[i].text);
      if (all) {
        st.kind = StatementKind::Instruction;
        st.entry = e.info;
        // Place spaces the statements by this length, so it must equal the number of bytes that
        // EncodeInstruction emits for the entry. A shorter one would let the next statement
        // overwrite the end of this one.
        st.size = e.info->length;
        return;
      }
    }
    if (!known)
      Error(line, column, "unknown mnemonic '" + code.substr(static_cast<std::size_t>(column - 1), mnemonic.size()) + "'");
    else
      Error(line, st.operands.empty() ? column : st.operands[0].column,
            "no form of " + mnemonic + " takes the operands '" + Trim(rest) + "'");
  }

  // Evaluates an expression for statement st; reports errors at its column.
  std::optional<int64_t> Value(const Statement& st, const std::string& text, int column, bool report = true) {
    // The "$" of an expression is the address of the statement, not of the operand byte. The error
    // offset is relative to the expression and becomes a column of the line by adding the start.
    Evaluator ev(symbols_, st.scope, st.address);
    std::optional<int64_t> v = ev.Evaluate(text);
    if (!v && report) Error(st.line, column + static_cast<int>(ev.errorOffset()), ev.error());
    return v;
  }

  // Pass one: addresses of every statement, labels and the values of .equ.
  void Place() {
    int64_t address = 0;
    // The labels in the order of the statements they precede: one pass over both.
    std::size_t nextLabel = 0;
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      Statement& st = statements_[i];
      st.address = static_cast<uint32_t>(address);
      for (; nextLabel < labelPlaces_.size() && labelPlaces_[nextLabel].first == i; ++nextLabel)
        symbols_[labelPlaces_[nextLabel].second] = address;
      switch (st.kind) {
        case StatementKind::Org: {
          std::optional<int64_t> v = Value(st, st.operands[0].text, st.operands[0].column);
          if (!v) return;
          if (*v < 0 || *v >= AddressLimit) {
            Error(st.line, st.operands[0].column, "address out of range: " + Hex(*v));
            return;
          }
          address = *v;
          st.address = static_cast<uint32_t>(address);
          break;
        }
        case StatementKind::Equ: {
          std::optional<int64_t> v = Value(st, st.operands.empty() ? std::string() : st.operands[0].text,
                                           st.operands.empty() ? 1 : st.operands[0].column, false);
          if (v) symbols_[st.equName] = *v;
          else lateEqu_.push_back(i);
          break;
        }
        case StatementKind::Db: {
          uint32_t n = 0;
          for (const Piece& p : st.operands) {
            if (p.text.size() >= 2 && p.text.front() == '"' && p.text.back() == '"')
              n += static_cast<uint32_t>(Unquote(p.text).size());
            else
              n += 1;
          }
          st.size = n;
          break;
        }
        case StatementKind::Dw: st.size = static_cast<uint32_t>(2 * st.operands.size()); break;
        case StatementKind::Fill: {
          std::optional<int64_t> v = Value(st, st.operands[0].text, st.operands[0].column);
          if (!v) return;
          if (*v < 0 || address + *v > AddressLimit) {
            Error(st.line, st.operands[0].column, "fill count out of range: " + std::to_string(*v));
            return;
          }
          st.size = static_cast<uint32_t>(*v);
          break;
        }
        case StatementKind::Incbin: {
          const std::size_t size = st.data ? st.data->size() : 0;
          if (address + static_cast<int64_t>(size) > AddressLimit) {
            Error(st.line, 1, ".incbin of " + std::to_string(size) + " bytes at " + Hex(address) +
                                  " does not fit: it runs past the end of the address space");
            return;
          }
          st.size = static_cast<uint32_t>(size);
          break;
        }
        default: break;
      }
      if (address + st.size > AddressLimit) {
        Error(st.line, 1, "code runs past the end of the address space");
        return;
      }
      address += st.size;
    }
    // Labels placed after the last statement.
    for (; nextLabel < labelPlaces_.size(); ++nextLabel) symbols_[labelPlaces_[nextLabel].second] = address;
    ResolveLateEquates();
  }

  // The .equ values that referred forward, in the order of their dependencies: an equate
  // whose value names another late one waits on a stack until that one is known, so that
  // a chain of any length resolves, each equate evaluated once more per equate it waits
  // for; an equate met again while it waits is a cycle, reported as one.
  void ResolveLateEquates() {
    enum class Mark : uint8_t { Waiting, Open, Done, Failed };
    std::map<std::string, std::size_t> lateByName;  // equate name -> its index in lateEqu_
    for (std::size_t k = 0; k < lateEqu_.size(); ++k) lateByName.emplace(statements_[lateEqu_[k]].equName, k);
    std::vector<Mark> marks(lateEqu_.size(), Mark::Waiting);
    auto text = [&](const Statement& st) { return st.operands.empty() ? std::string() : st.operands[0].text; };
    auto column = [&](const Statement& st) { return st.operands.empty() ? 1 : st.operands[0].column; };
    std::vector<std::size_t> open;  // indices into lateEqu_, each waiting on the one above it
    for (std::size_t root = 0; root < lateEqu_.size(); ++root) {
      if (marks[root] != Mark::Waiting) continue;
      marks[root] = Mark::Open;
      open.push_back(root);
      while (!open.empty()) {
        const std::size_t k = open.back();
        Statement& st = statements_[lateEqu_[k]];
        Evaluator ev(symbols_, st.scope, st.address);
        if (std::optional<int64_t> v = ev.Evaluate(text(st))) {
          symbols_[st.equName] = *v;
          marks[k] = Mark::Done;
          open.pop_back();
          continue;
        }
        auto needed = ev.undefined() ? lateByName.find(ev.undefinedKey()) : lateByName.end();
        if (needed != lateByName.end() && marks[needed->second] == Mark::Waiting) {
          marks[needed->second] = Mark::Open;
          open.push_back(needed->second);
          continue;
        }
        if (needed != lateByName.end() && marks[needed->second] == Mark::Open) {
          // The equates from the one needed up to this one depend on each other in a ring.
          const auto from = std::find(open.begin(), open.end(), needed->second);
          std::string ring;
          for (auto it = from; it != open.end(); ++it) ring += statements_[lateEqu_[*it]].equName + " -> ";
          ring += statements_[lateEqu_[*from]].equName;
          const Statement& first = statements_[lateEqu_[*from]];
          Error(first.line, column(first), "circular definition: " + ring);
          for (auto it = from; it != open.end(); ++it) marks[*it] = Mark::Failed;
          open.erase(from, open.end());
          continue;
        }
        // Undefined, a bad expression, or waiting on an equate that failed.
        Error(st.line, column(st) + static_cast<int>(ev.errorOffset()), ev.error());
        marks[k] = Mark::Failed;
        open.pop_back();
      }
    }
  }

  // Negative values print as a sign and a magnitude, so -5 gives "-$5" and not sixteen digits of
  // two's complement.
  static std::string Hex(int64_t v) {
    char buf[32];
    if (v < 0) std::snprintf(buf, sizeof buf, "-$%llX", static_cast<unsigned long long>(-v));
    else std::snprintf(buf, sizeof buf, "$%llX", static_cast<unsigned long long>(v));
    return buf;
  }

  static std::string Unquote(const std::string& q) {
    std::string out;
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
      char c = q[i];
      // The bound keeps the closing quote from being read as the escaped character: a backslash
      // right in front of it stands for itself. Unknown escapes yield the character behind the
      // backslash.
      if (c == '\\' && i + 2 < q.size()) {
        char e = q[++i];
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e == 'r' ? '\r' : e;
      }
      out += c;
    }
    return out;
  }

  // Both ends are included. Callers often allow the signed and the unsigned range together, such
  // as -128 to 255 for a byte, so that -1 and 255 are both accepted and both become $FF.
  bool Range(const Statement& st, int column, int64_t v, int64_t lo, int64_t hi, const char* what) {
    if (v >= lo && v <= hi) return true;
    Error(st.line, column, std::string(what) + " out of range: " + std::to_string(v) + " (" + Hex(v) + ")");
    return false;
  }

  // Pass two: the bytes.
  void Emit(AsmResult& result) {
    std::vector<uint8_t>& image = result.image;
    uint32_t end = 0;
    std::ostringstream listing;
    auto put = [&](uint32_t at, uint8_t b) {
      if (at >= image.size()) image.resize(at + 1, 0);
      image[at] = b;
      end = std::max(end, at + 1);
    };
    for (const Statement& st : statements_) {
      std::vector<uint8_t> bytes;
      switch (st.kind) {
        case StatementKind::Instruction: EncodeInstruction(st, bytes); break;
        case StatementKind::Db:
          for (const Piece& p : st.operands) {
            if (p.text.size() >= 2 && p.text.front() == '"' && p.text.back() == '"') {
              for (char c : Unquote(p.text)) bytes.push_back(static_cast<uint8_t>(c));
            } else if (std::optional<int64_t> v = Value(st, p.text, p.column)) {
              if (Range(st, p.column, *v, -128, 255, "byte")) bytes.push_back(static_cast<uint8_t>(*v));
            }
          }
          break;
        case StatementKind::Dw:
          for (const Piece& p : st.operands) {
            if (std::optional<int64_t> v = Value(st, p.text, p.column)) {
              if (Range(st, p.column, *v, -32768, 65535, "word")) {
                bytes.push_back(static_cast<uint8_t>(*v));
                bytes.push_back(static_cast<uint8_t>(*v >> 8));
              }
            }
          }
          break;
        case StatementKind::Fill: {
          int64_t value = 0;
          if (st.operands.size() == 2) {
            std::optional<int64_t> v = Value(st, st.operands[1].text, st.operands[1].column);
            if (!v || !Range(st, st.operands[1].column, *v, -128, 255, "fill value")) break;
            value = *v;
          }
          bytes.assign(st.size, static_cast<uint8_t>(value));
          break;
        }
        case StatementKind::Incbin:
          if (st.data) bytes.assign(st.data->begin(), st.data->begin() + st.size);
          break;
        default: break;
      }
      if (!errors_.empty()) continue;
      for (std::size_t i = 0; i < bytes.size(); ++i) put(st.address + static_cast<uint32_t>(i), bytes[i]);
      ListLine(listing, st, bytes);
    }
    image.resize(end);
    result.listing = listing.str();
  }

  static void ListLine(std::ostringstream& out, const Statement& st, const std::vector<uint8_t>& bytes) {
    char buf[16];
    std::string hex;
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
      std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
      hex += buf;
    }
    if (bytes.size() > 8) hex += "...";
    if (bytes.empty() && st.kind != StatementKind::Org) {
      std::snprintf(buf, sizeof buf, "%5s  ", "");
    } else {
      std::snprintf(buf, sizeof buf, "%05X  ", st.address);
    }
    out << buf;
    // Pads the bytes so that the source text lines up; longer text is never cut. Eight bytes take
    // 24 characters and are padded to 26, while the dots for longer data make it 27 and push the
    // text one place to the right.
    hex.resize(std::max<std::size_t>(hex.size(), 26), ' ');
    out << hex << st.line->text << '\n';
  }

  // Branch distances wrap around the 20-bit address space, as the PC does.
  static int64_t Distance(int64_t target, int64_t from) {
    // The mask brings the difference into 0 to $FFFFF, and the upper half then counts as negative.
    // From $FFFFE to $00002 the result is 4, and from $110 to $100 it is $FFFF0, which becomes
    // -16.
    int64_t d = (target - from) & (AddressLimit - 1);
    return d >= AddressLimit / 2 ? d - AddressLimit : d;
  }

  void EncodeInstruction(const Statement& st, std::vector<uint8_t>& bytes) {
    const InstructionInfo& info = *st.entry;
    // A zero prefix means that the instruction has none.
    if (info.prefix) bytes.push_back(info.prefix);
    bytes.push_back(info.opcode);
    std::string mnemonic;
    std::vector<SyntaxOperand> patterns;
    // The patterns line up with the operands of the statement by index, since ParseInstruction
    // accepted only an entry with the same number of operands.
    ParseInstructionSyntax(info.syntax, mnemonic, patterns);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      OperandSlot slot = patterns[i].slot;
      if (slot == OperandSlot::Literal) continue;
      const Piece& piece = st.operands[i];
      std::size_t offset = 0;
      std::string expr = ExpressionOf(slot, piece.text, offset);
      int column = piece.column + static_cast<int>(offset);
      std::optional<int64_t> v = Value(st, expr, column);
      if (!v) return;
      // Taken anew for each operand, since those before it have already added their bytes. With a
      // prefix and an opcode at $100 the first operand byte is at $102.
      int64_t here = st.address + static_cast<int64_t>(bytes.size());  // address of this operand byte
      switch (slot) {
        case OperandSlot::Imm8:
          if (Range(st, column, *v, -128, 255, "byte")) bytes.push_back(static_cast<uint8_t>(*v));
          break;
        case OperandSlot::Br:
        case OperandSlot::Vector:
          if (Range(st, column, *v, 0, 255, "byte")) bytes.push_back(static_cast<uint8_t>(*v));
          break;
        case OperandSlot::IxDisp:
        case OperandSlot::IyDisp:
          if (Range(st, column, *v, -128, 127, "displacement")) bytes.push_back(static_cast<uint8_t>(*v));
          break;
        case OperandSlot::Imm16:
          if (Range(st, column, *v, -32768, 65535, "word")) {
            bytes.push_back(static_cast<uint8_t>(*v));
            bytes.push_back(static_cast<uint8_t>(*v >> 8));
          }
          break;
        case OperandSlot::Abs:
          // Only 16 bits fit here, while labels may lie anywhere in the 20-bit space. A label
          // above $FFFF is reported and not cut off silently; the source can cut it itself, as in
          // "[label & $FFFF]".
          if (Range(st, column, *v, 0, 65535, "address")) {
            bytes.push_back(static_cast<uint8_t>(*v));
            bytes.push_back(static_cast<uint8_t>(*v >> 8));
          }
          break;
        case OperandSlot::Rel8: {
          // The target is the displacement byte's address plus the signed displacement.
          int64_t d = Distance(*v, here);
          // A one-byte opcode at $100 that branches to itself has its displacement at $101, so d
          // is -1 and the byte is $FF.
          if (d < -128 || d > 127) {
            Error(st.line, column, "branch out of range: distance " + std::to_string(d) + " (-128..127)");
            return;
          }
          bytes.push_back(static_cast<uint8_t>(d));
          break;
        }
        case OperandSlot::Rel16: {
          // The inverse of the 16-bit target rule: t = target - address of the low byte.
          int64_t t = Distance(*v, here);
          int64_t disp;
          // Forward distances 1 to $7FFF map to 0 to $7FFE, and backward ones from -$8000 to -1
          // map to $7FFF to $FFFE. So 3 is stored as 2, and -1 as $FFFE. The last displacement,
          // $FFFF, stands for $10000, which leaves a distance of 0 without an encoding; it is
          // refused.
          if (t >= 1 && t <= 0x7FFF) disp = t - 1;
          else if (t >= -0x8000 && t <= -1) disp = t + 0xFFFF;
          else if (t == 0x10000) disp = 0xFFFF;
          else {
            Error(st.line, column, "branch out of range: distance " + std::to_string(t) + " (-32768..-1, 1..32767)");
            return;
          }
          bytes.push_back(static_cast<uint8_t>(disp));
          bytes.push_back(static_cast<uint8_t>(disp >> 8));
          break;
        }
        default: break;
      }
    }
  }

  const AsmFileReader& reader_;
  std::vector<std::unique_ptr<SourceLine>> lines_;
  bool tooLong_ = false;
  std::size_t totalRead_ = 0;    // bytes of every file read, held to TextFileMaxBytes in all
  bool totalTooLarge_ = false;
  std::vector<NamedFile> inputs_;
  std::set<std::string> inputNames_;
  std::map<std::string, std::shared_ptr<const std::string>> binaries_;  // .incbin files by path
  std::vector<Statement> statements_;
  std::map<std::string, int64_t> symbols_;
  std::vector<std::pair<std::size_t, std::string>> labelPlaces_;  // the statement a label precedes, and the label
  std::map<std::string, const SourceLine*> labelLines_;
  // Indices of equates whose first evaluation failed, in source order. The statements keep their
  // own address, so "$" has the same meaning on a later try.
  std::vector<std::size_t> lateEqu_;
  std::vector<std::string> labelOrder_;  // label keys (no equates) as defined
  std::vector<AsmError> errors_;
};

}  // namespace

// Gives "file:line:column: error: message", for example "a.s:3:5: error: missing value".
std::string FormatAsmError(const AsmError& e) {
  return e.file + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": error: " + e.message;
}

bool ReadFileFromDisk(const std::string& path, std::string& contents) {
  const FileResult result = ReadWholeFile(path, TextFileMaxBytes, contents);
  if (result.error == FileError::TooLarge) contents = ReaderTooLarge;
  return static_cast<bool>(result);
}

// Each call uses a new Assembler, since its symbols, lines and errors are never reset between
// runs.
AsmResult Assemble(const std::string& path, const AsmFileReader& reader) {
  Assembler assembler(reader);
  return assembler.Run(path);
}
