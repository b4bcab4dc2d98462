// SPDX-License-Identifier: MIT
// Watch expressions and the watch list.
#include "debug/watch_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "bus/memory.h"

namespace {

// The cast keeps isalnum defined for bytes above 0x7F where char is signed. Accepting '.' lets a
// dotted label such as main.wait_done be read as one word.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

int RegisterDigits(CpuRegister r) {
  switch (r) {
    case CpuRegister::BA: case CpuRegister::HL: case CpuRegister::IX: case CpuRegister::IY: case CpuRegister::SP: return 4;
    case CpuRegister::PC: return 5;
    case CpuRegister::Z: case CpuRegister::C: case CpuRegister::V: case CpuRegister::N: return 1;
    default: return 2;
  }
}

}  // namespace

// A recursive descent over the text: sum := unary (('+'|'-') unary)*;
// unary := '-' unary | 'word' '[' sum ']' | '[' sum ']' | '(' sum ')' | number | name.
class ExpressionParser {
 public:
  ExpressionParser(std::string_view text, const SymbolTable* symbols, std::string& why)
      : text_(text), symbols_(symbols), why_(why) {}

  // Each helper returns the index of the node it built, or -1 on failure, and appends a node only
  // after its operands. "HL+2" therefore gives HL at 0, the number at 1 and the sum at 2, the
  // root. Nodes and position are never reset, so a parser serves one text.
  std::optional<Expression> Parse() {
    Skip();
    if (pos_ == text_.size()) return Fail("empty expression");
    int root = Sum();
    if (root < 0) return std::nullopt;
    Skip();
    if (pos_ < text_.size()) return Fail("unexpected '" + std::string(1, text_[pos_]) + "'");
    // The root goes last: NamesMemory and width look at it.
    if (root != static_cast<int>(e_.nodes_.size()) - 1) return Fail("internal: root not last");
    return e_;
  }

 private:
  using Kind = Expression::Kind;

  // Keeps the first reason given, so a failure deep in the text is not replaced by a vaguer one
  // from a caller. This relies on why being empty when parsing begins.
  std::nullopt_t Fail(std::string why) {
    if (why_.empty()) why_ = std::move(why);
    return std::nullopt;
  }
  int FailNode(std::string why) {
    Fail(std::move(why));
    return -1;
  }
  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool Take(char c) {
    Skip();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  int Add(Expression::Node n, int digits) {
    e_.nodes_.push_back(n);
    e_.digits_ = digits;
    return static_cast<int>(e_.nodes_.size()) - 1;
  }

  // Folds to the left: "8-3-2" becomes (8-3)-2, which is 3.
  int Sum() {
    int left = Unary();
    while (left >= 0) {
      Skip();
      if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) break;
      const Kind kind = text_[pos_++] == '+' ? Kind::Add : Kind::Subtract;
      // Parsing the right operand overwrites digits_, so the left one's width has to be saved
      // first.
      const int leftDigits = e_.digits_;
      int right = Unary();
      if (right < 0) return -1;
      Expression::Node n;
      n.kind = kind;
      n.left = left;
      n.right = right;
      // A sum has at least 4 digits, since it can outgrow its operands: "A+1" is written with 4,
      // "PC+1" with 5.
      left = Add(n, std::max({leftDigits, e_.digits_, 4}));
    }
    return left;
  }

  int Memory(Kind kind) {
    if (!Take('[')) return FailNode("expected '[' after word");
    int address = Sum();
    if (address < 0) return -1;
    if (!Take(']')) return FailNode("missing ']'");
    Expression::Node n;
    n.kind = kind;
    n.left = address;
    // The width comes from what is read, replacing the one the address expression left in digits_.
    return Add(n, kind == Kind::Word ? 4 : 2);
  }

  int Unary() {
    Skip();
    if (pos_ >= text_.size()) return FailNode("missing a value at the end");
    const char c = text_[pos_];
    if (c == '-') {
      ++pos_;
      // Negation takes one unary operand, not a sum, so "-2+5" is (-2)+5, which is 3.
      int operand = Unary();
      if (operand < 0) return -1;
      Expression::Node n;
      n.kind = Kind::Negate;
      n.left = operand;
      return Add(n, std::max(e_.digits_, 4));
    }
    if (c == '[') return Memory(Kind::Byte);
    if (c == '(') {
      ++pos_;
      int inner = Sum();
      if (inner < 0) return -1;
      if (!Take(')')) return FailNode("missing ')'");
      return inner;
    }
    std::size_t start = pos_;
    if (c == '$') ++pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    std::string_view word = text_.substr(start, pos_ - start);
    if (word.empty() || word == "$") return FailNode("unexpected '" + std::string(1, c) + "'");
    if (word == "word" || word == "WORD") return Memory(Kind::Word);
    if (word == "byte" || word == "BYTE") return Memory(Kind::Byte);
    Expression::Node n;
    // A word starting with a digit is always taken as a number, so a label spelled that way is
    // never looked up.
    if (c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
      std::optional<uint32_t> v = ParseNumber(word);
      if (!v) return FailNode("bad number '" + std::string(word) + "'");
      n.value = *v;
      // Digits follow the value, not the spelling: $0010 gets 2, $1F10 gets 4 and $12345 gets 5.
      return Add(n, *v > 0xFFFF ? 5 : *v > 0xFF ? 4 : 2);
    }
    // Registers are tried before symbols, so a register's name hides a label spelled the same.
    if (std::optional<CpuRegister> reg = FindRegister(word)) {
      n.kind = Kind::Register;
      n.reg = *reg;
      return Add(n, RegisterDigits(*reg));
    }
    if (symbols_) {
      if (std::optional<uint32_t> at = symbols_->Find(word)) {
        // The address is copied into the node, so the expression no longer needs the table, but
        // keeps the old address until it is parsed again.
        n.value = *at;
        return Add(n, 5);
      }
    }
    return FailNode("no register or label '" + std::string(word) + "'");
  }

  std::string_view text_;
  const SymbolTable* symbols_;
  std::string& why_;
  std::size_t pos_ = 0;
  Expression e_;
};

std::optional<Expression> ParseExpression(std::string_view text, const SymbolTable* symbols, std::string& why) {
  why.clear();
  return ExpressionParser(text, symbols, why).Parse();
}

// Arithmetic is unsigned 32-bit and wraps: "2-3" gives $FFFFFFFF. The node index must be valid, as
// it is not checked here.
uint32_t Expression::Value(int node, const CpuState& cpu, const ByteReader& read) const {
  const Node& n = nodes_[static_cast<std::size_t>(node)];
  switch (n.kind) {
    case Kind::Number: return n.value;
    case Kind::Register: return ReadRegister(cpu, n.reg);
    case Kind::Byte: return read(Value(n.left, cpu, read));
    case Kind::Word: {
      const uint32_t a = Value(n.left, cpu, read);
      return read(a) | static_cast<uint32_t>(read(a + 1)) << 8;
    }
    case Kind::Add: return Value(n.left, cpu, read) + Value(n.right, cpu, read);
    case Kind::Subtract: return Value(n.left, cpu, read) - Value(n.right, cpu, read);
    case Kind::Negate: return 0u - Value(n.left, cpu, read);
  }
  return 0;
}

uint32_t Expression::Evaluate(const CpuState& cpu, const ByteReader& read) const {
  return nodes_.empty() ? 0 : Value(static_cast<int>(nodes_.size()) - 1, cpu, read);
}

uint32_t Expression::Evaluate(const Machine& m) const {
  return Evaluate(m.Cpu, [&m](uint32_t a) { return ReadMemory(m, a); });
}

uint32_t Expression::Address(const CpuState& cpu, const ByteReader& read) const {
  // Evaluates the root's operand rather than the root: with HL at $1F00, "[HL+2]" gives $1F02 and
  // that byte is not read. A result of 0 is also a possible address, so callers check NamesMemory
  // first.
  return NamesMemory() ? Value(nodes_.back().left, cpu, read) : 0;
}

int WatchList::Add(std::string_view text, const SymbolTable* symbols, std::string& why) {
  std::optional<Expression> e = ParseExpression(text, symbols, why);
  if (!e) return 0;
  WatchEntry entry;
  // The id is taken only after a successful parse, so a rejected text uses none up.
  entry.id = nextId_++;
  entry.text = std::string(text);
  entry.expression = std::move(e);
  entry.namesMemory = entry.expression->NamesMemory();
  entries_.push_back(std::move(entry));
  return entries_.back().id;
}

bool WatchList::Remove(int id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](const WatchEntry& e) { return e.id == id; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void WatchList::Refresh(const Machine& m, bool atStop) {
  const ByteReader read = [&m](uint32_t a) { return ReadMemory(m, a); };
  for (WatchEntry& e : entries_) {
    // This must come before atStop is overwritten below. With 5 at one stop and 7 at the next,
    // previous becomes 5 and atStop 7, and the watch counts as changed.
    if (atStop) e.previous = e.atStop;
    if (!e.expression) {
      e.value.reset();
      if (atStop) e.atStop.reset();
      continue;
    }
    e.value = e.expression->Evaluate(m.Cpu, read);
    // A watch first looked at between stops takes that value as its stop's.
    if (atStop || !e.atStop) e.atStop = e.value;
    // Worked out again each time because the registers in the address may have moved.
    if (e.namesMemory) e.address = e.expression->Address(m.Cpu, read);
  }
}

void WatchList::Reparse(const SymbolTable* symbols) {
  for (WatchEntry& e : entries_) {
    e.expression = ParseExpression(e.text, symbols, e.error);
    if (e.expression) e.error.clear();
    e.namesMemory = e.expression && e.expression->NamesMemory();
    // Old values are dropped because the same text may now refer to another address, and comparing
    // across the two would report a false change. Ids and order stay.
    e.value.reset();
    e.atStop.reset();
    e.previous.reset();
  }
}

bool WatchList::Store(int id, uint32_t value, Machine& m, std::string& why) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](const WatchEntry& e) { return e.id == id; });
  if (it == entries_.end()) {
    why = "no watch " + std::to_string(id);
    return false;
  }
  if (!it->expression || !it->namesMemory) {
    why = "watch " + std::to_string(id) + " names no memory";
    return false;
  }
  const int width = it->expression->width();
  if (value > (width == 2 ? 0xFFFFu : 0xFFu)) {
    why = "value out of range for a " + std::string(width == 2 ? "word" : "byte");
    return false;
  }
  // The address is fixed before any byte is written, so a store that alters memory used in the
  // address cannot redirect its second byte.
  const uint32_t address = it->expression->Address(m.Cpu, [&m](uint32_t a) { return ReadMemory(m, a); });
  // Every byte is checked before the first write, so a word whose second byte falls on
  // CartridgeStart is refused whole instead of half stored.
  for (int i = 0; i < width; ++i) {
    const uint32_t a = address + static_cast<uint32_t>(i);
    if (a < RamStart || a >= CartridgeStart) {
      why = "only RAM and the I/O registers can be changed";
      return false;
    }
  }
  // Low byte first, matching how a word is read: $1234 puts $34 at the address and $12 after it.
  for (int i = 0; i < width; ++i) WriteMemory(m, address + static_cast<uint32_t>(i), static_cast<uint8_t>(value >> (8 * i)));
  // Refreshes the whole list, since other watches may read the same bytes. Passing false leaves
  // previous alone, as no new stop has happened.
  Refresh(m, false);
  return true;
}

std::string FormatWatch(const WatchEntry& e) {
  if (!e.expression) return e.text + ": " + e.error;
  if (!e.value) return e.text + " = ?";
  const int digits = e.expression->digits();
  char buf[64];
  // The digit count is a minimum, so a wrapped result such as $FFFFFFFF is still written in full.
  std::snprintf(buf, sizeof buf, " = $%0*X (%u)", digits, *e.value, *e.value);
  std::string out = e.text + buf;
  if (e.changed()) {
    // Reading previous is valid here because changed() is true only when it holds a value.
    std::snprintf(buf, sizeof buf, " (was $%0*X)", digits, *e.previous);
    out += buf;
  }
  return out;
}
