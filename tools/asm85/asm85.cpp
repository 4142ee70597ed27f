/*
 * Turns 8085 assembly source into a binary image, a listing and a symbol table. Loading splits the
 * text into lines, with included files put in their place; the first pass gives lines their
 * addresses and settles the symbols, the second turns them into bytes at those addresses, and the
 * image step cuts the output out of a 64 KiB memory. Errors are collected in the shared result,
 * and the passes and the image step run only while there are none. A failed run keeps its errors
 * and symbols but returns no binary or listing.
 */
#include "asm85/asm85.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

#include "files/files.h"

namespace asm85 {
namespace {

// ---------------------------------------------------------------- tokens

enum class Kind { Ident, Number, String, Punct };

struct Token {
    Kind K = Kind::Punct;
    std::string Text;        // identifier (upper case), string contents or punctuation
    std::int64_t Value = 0;  // numbers
};

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The dot belongs to names so that .db arrives as one token; parse() takes the dot off directives.
bool identStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '?' || c == '@';
}
bool identChar(char c) { return identStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Parses one number token: 123, 0x7B, 7Bh (a leading digit is required),
// 0b1111011 or 1111011b.
std::optional<std::int64_t> parseNumber(const std::string& raw) {
    std::string s = upper(raw);
    int base = 10;
    std::string digits = s;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'X') {
        base = 16;
        digits = s.substr(2);
    } else if (s.size() > 1 && s.back() == 'H') {
        base = 16;
        digits = s.substr(0, s.size() - 1);
    } else if (s.size() > 2 && s[0] == '0' && s[1] == 'B' &&
               s.find_first_not_of("01", 2) == std::string::npos) {
        base = 2;
        digits = s.substr(2);
    } else if (s.size() > 1 && s.back() == 'B' &&
               s.find_first_not_of("01") == s.size() - 1) {
        // The tests require pure 0 and 1 before the B: 101B is 5, while 12B stays decimal and
        // fails on the digit B below.
        base = 2;
        digits = s.substr(0, s.size() - 1);
    }
    if (digits.empty() || digits.size() > 16) return std::nullopt;
    std::int64_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        if (d >= base) return std::nullopt;
        v = v * base + d;
    }
    return v;
}

// Splits one source line into tokens; a ';' outside a string starts a comment.
bool lex(const std::string& line, std::vector<Token>& out, std::string& err) {
    out.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ';') break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
            continue;
        }
        if (c == '\'' || c == '"') {
            // There are no escapes: the string runs to the next quote of the same sort, so a text
            // with an apostrophe needs double quotes.
            std::size_t j = line.find(c, i + 1);
            if (j == std::string::npos) {
                err = "unterminated string";
                return false;
            }
            out.push_back({Kind::String, line.substr(i + 1, j - i - 1), 0});
            i = j + 1;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < line.size() && std::isalnum(static_cast<unsigned char>(line[j]))) j++;
            // The whole run of letters and digits is one number, so 12xy is reported as a bad
            // number and not read as 12 followed by a name.
            std::string raw = line.substr(i, j - i);
            auto v = parseNumber(raw);
            if (!v) {
                err = "bad number '" + raw + "'";
                return false;
            }
            out.push_back({Kind::Number, raw, *v});
            i = j;
            continue;
        }
        if (identStart(c)) {
            std::size_t j = i;
            while (j < line.size() && identChar(line[j])) j++;
            out.push_back({Kind::Ident, upper(line.substr(i, j - i)), 0});
            i = j;
            continue;
        }
        if ((c == '<' || c == '>') && i + 1 < line.size() && line[i + 1] == c) {
            out.push_back({Kind::Punct, std::string(2, c), 0});
            i += 2;
            continue;
        }
        if (std::string("+-*/%&|^~(),:$=").find(c) != std::string::npos) {
            out.push_back({Kind::Punct, std::string(1, c), 0});
            i++;
            continue;
        }
        err = std::string("unexpected character '") + c + "'";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- instruction set

enum class Form {
    None,     // no operand
    Addr,     // a16
    Imm8,     // d8
    Src,      // register in bits 0-2
    Dst,      // register in bits 3-5
    Mvi,      // register in bits 3-5, d8
    Mov,      // two registers
    Pair,     // B, D, H, SP in bits 4-5
    Lxi,      // pair, d16
    PairBD,   // B or D in bit 4
    PairPsw,  // B, D, H, PSW in bits 4-5
    Rst,      // 0-7 in bits 3-5
};

// Code is the opcode with its operand bits zero; instruction() ORs the registers in. MOV A,M is
// 0x40 | 7 << 3 | 6 = 0x7E.
struct Op {
    const char* Name;
    Form F;
    std::uint8_t Code;
};

// These are 8085 names, which differ from Z80 ones in places: JP jumps and CP calls when the sign
// is plus. A new mnemonic with an existing form needs just an entry here.
constexpr std::array ops = {
    Op{"NOP", Form::None, 0x00},   Op{"RLC", Form::None, 0x07},   Op{"RRC", Form::None, 0x0F},
    Op{"RAL", Form::None, 0x17},   Op{"RAR", Form::None, 0x1F},   Op{"DAA", Form::None, 0x27},
    Op{"CMA", Form::None, 0x2F},   Op{"STC", Form::None, 0x37},   Op{"CMC", Form::None, 0x3F},
    Op{"HLT", Form::None, 0x76},   Op{"RET", Form::None, 0xC9},   Op{"XCHG", Form::None, 0xEB},
    Op{"XTHL", Form::None, 0xE3},  Op{"SPHL", Form::None, 0xF9},  Op{"PCHL", Form::None, 0xE9},
    Op{"DI", Form::None, 0xF3},    Op{"EI", Form::None, 0xFB},    Op{"RIM", Form::None, 0x20},
    Op{"SIM", Form::None, 0x30},   Op{"DSUB", Form::None, 0x08},  Op{"ARHL", Form::None, 0x10},
    Op{"RDEL", Form::None, 0x18},  Op{"SHLX", Form::None, 0xD9},  Op{"LHLX", Form::None, 0xED},
    Op{"RSTV", Form::None, 0xCB},  Op{"RNZ", Form::None, 0xC0},   Op{"RZ", Form::None, 0xC8},
    Op{"RNC", Form::None, 0xD0},   Op{"RC", Form::None, 0xD8},    Op{"RPO", Form::None, 0xE0},
    Op{"RPE", Form::None, 0xE8},   Op{"RP", Form::None, 0xF0},    Op{"RM", Form::None, 0xF8},
    Op{"JMP", Form::Addr, 0xC3},   Op{"JNZ", Form::Addr, 0xC2},   Op{"JZ", Form::Addr, 0xCA},
    Op{"JNC", Form::Addr, 0xD2},   Op{"JC", Form::Addr, 0xDA},    Op{"JPO", Form::Addr, 0xE2},
    Op{"JPE", Form::Addr, 0xEA},   Op{"JP", Form::Addr, 0xF2},    Op{"JM", Form::Addr, 0xFA},
    Op{"JNK", Form::Addr, 0xDD},   Op{"JK", Form::Addr, 0xFD},    Op{"CALL", Form::Addr, 0xCD},
    Op{"CNZ", Form::Addr, 0xC4},   Op{"CZ", Form::Addr, 0xCC},    Op{"CNC", Form::Addr, 0xD4},
    Op{"CC", Form::Addr, 0xDC},    Op{"CPO", Form::Addr, 0xE4},   Op{"CPE", Form::Addr, 0xEC},
    Op{"CP", Form::Addr, 0xF4},    Op{"CM", Form::Addr, 0xFC},    Op{"LDA", Form::Addr, 0x3A},
    Op{"STA", Form::Addr, 0x32},   Op{"LHLD", Form::Addr, 0x2A},  Op{"SHLD", Form::Addr, 0x22},
    Op{"ADI", Form::Imm8, 0xC6},   Op{"ACI", Form::Imm8, 0xCE},   Op{"SUI", Form::Imm8, 0xD6},
    Op{"SBI", Form::Imm8, 0xDE},   Op{"ANI", Form::Imm8, 0xE6},   Op{"XRI", Form::Imm8, 0xEE},
    Op{"ORI", Form::Imm8, 0xF6},   Op{"CPI", Form::Imm8, 0xFE},   Op{"IN", Form::Imm8, 0xDB},
    Op{"OUT", Form::Imm8, 0xD3},   Op{"LDHI", Form::Imm8, 0x28},  Op{"LDSI", Form::Imm8, 0x38},
    Op{"ADD", Form::Src, 0x80},    Op{"ADC", Form::Src, 0x88},    Op{"SUB", Form::Src, 0x90},
    Op{"SBB", Form::Src, 0x98},    Op{"ANA", Form::Src, 0xA0},    Op{"XRA", Form::Src, 0xA8},
    Op{"ORA", Form::Src, 0xB0},    Op{"CMP", Form::Src, 0xB8},    Op{"INR", Form::Dst, 0x04},
    Op{"DCR", Form::Dst, 0x05},    Op{"MVI", Form::Mvi, 0x06},    Op{"MOV", Form::Mov, 0x40},
    Op{"INX", Form::Pair, 0x03},   Op{"DCX", Form::Pair, 0x0B},   Op{"DAD", Form::Pair, 0x09},
    Op{"LXI", Form::Lxi, 0x01},    Op{"LDAX", Form::PairBD, 0x0A}, Op{"STAX", Form::PairBD, 0x02},
    Op{"PUSH", Form::PairPsw, 0xC5}, Op{"POP", Form::PairPsw, 0xC1}, Op{"RST", Form::Rst, 0xC7},
};

const Op* findOp(const std::string& name) {
    for (const auto& o : ops)
        if (name == o.Name) return &o;
    return nullptr;
}

// Pass 1 places lines by this size and instruction() emits the bytes, so the two must agree;
// otherwise labels behind the instruction would be off. A form not named here counts as one byte.
int sizeOf(Form f) {
    switch (f) {
    case Form::Addr:
    case Form::Lxi: return 3;
    case Form::Imm8:
    case Form::Mvi: return 2;
    default: return 1;
    }
}

// Lets parse() tell a directive from a label. The passes compare the spellings again, so a new
// name has to be added there too.
bool isDirective(const std::string& s) {
    return s == "ORG" || s == "EQU" || s == "DB" || s == "DW" || s == "DS" || s == "INCLUDE" ||
           s == "DEFB" || s == "DEFW" || s == "DEFS" || s == "BYTE" || s == "WORD" || s == "END";
}

// These names need a colon to be used as labels.
bool isKnown(const std::string& s) { return findOp(s) != nullptr || isDirective(s); }

// Register codes as the opcode fields use them.
int regCode(const std::string& s) {
    // The position is the code, so the order is fixed. M, the memory byte at HL, is 6 and A is 7.
    static constexpr std::array<const char*, 8> names = {"B", "C", "D", "E", "H", "L", "M", "A"};
    for (int i = 0; i < 8; i++)
        if (s == names[static_cast<std::size_t>(i)]) return i;
    return -1;
}

// ---------------------------------------------------------------- source lines

struct Line {
    std::string File;
    int No = 0;
    std::string Text;                        // the line as written, for the listing
    std::string Label;                       // upper case; empty if none
    std::string Op;                          // upper case; empty if none
    std::vector<std::vector<Token>> Args;    // operands split at top-level commas
    // The symbol $ stands for this, so in DB 1,$ it is the start of the line and not the address
    // of the second byte.
    std::int64_t Addr = 0;                   // address at the start of the line (pass 1)
    bool Bad = false;                        // a parse error was reported
};

// The state of one assembly. run() moves the result out at the end, so an object serves a single
// run; Read is a reference, and the reader must outlive the object.
struct Assembler {
    Options Opt;
    const Reader& Read;
    Result R;
    // In assembly order, with included lines in place. SymLine and the pending equ list refer to
    // lines by index, so the order must not change once pass 1 has begun.
    std::vector<Line> Lines;
    std::map<std::string, std::int64_t> Sym;
    std::map<std::string, std::size_t> SymLine;  // where each symbol was defined
    std::int64_t Pc = 0;

    // Output image and which bytes of it were assembled.
    std::vector<std::uint8_t> Mem = std::vector<std::uint8_t>(0x10000, 0);
    // Tells an assembled zero from an untouched byte; overlap checks and gap filling depend on it.
    std::vector<bool> Used = std::vector<bool>(0x10000, false);
    // Both are inclusive, and -1 means nothing yet.
    std::int64_t Lowest = -1, Highest = -1;  // range covered by org, code and ds

    Assembler(const Options& o, const Reader& r) : Opt(o), Read(r) {}

    // Records the message and lets the caller go on, so one run can report several faults; run()
    // looks at R.Errors between the steps.
    void error(const std::string& file, int no, const std::string& msg) {
        R.Errors.push_back(file + ":" + std::to_string(no) + ": " + msg);
    }
    void error(const Line& l, const std::string& msg) { error(l.File, l.No, msg); }

    // ---- reading

    void load(const std::string& name, const std::string& text, int depth) {
        // Reads on after a bad line. END has no effect here: text behind it must still lex and
        // parse, and its includes are read.
        std::istringstream in(text);
        std::string raw;
        int no = 0;
        while (std::getline(in, raw)) {
            no++;
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            Line l;
            l.File = name;
            l.No = no;
            l.Text = raw;
            std::vector<Token> t;
            std::string err;
            if (!lex(raw, t, err)) {
                error(l, err);
                continue;
            }
            if (!parse(raw, t, l)) continue;
            if (l.Op == "INCLUDE") {
                include(l, depth);
                continue;
            }
            // Blank and comment lines are kept as well, for the listing.
            Lines.push_back(std::move(l));
        }
    }

    void include(const Line& l, int depth) {
        if (l.Args.size() != 1 || l.Args[0].size() != 1 || l.Args[0][0].K != Kind::String) {
            error(l, "include needs a quoted file name");
            return;
        }
        // The main file has depth 0. A file at depth 16 may not include further, which ends the
        // recursion of a file that includes itself.
        if (depth >= 16) {
            error(l, "include nested too deeply");
            return;
        }
        // Relative to the including file, so a source tree can be built from anywhere.
        namespace fs = std::filesystem;
        const std::string& name = l.Args[0][0].Text;
        fs::path p(name);
        // In src/main.asm, the name inc/io.asm becomes src/inc/io.asm.
        if (p.is_relative()) p = fs::path(l.File).parent_path() / p;
        // Works on the text of the path without asking the disk, and uses forward slashes. The
        // result becomes the File of the included lines, so their own includes start from there.
        std::string path = p.lexically_normal().generic_string();
        std::string text;
        if (!Read(path, text)) {
            error(l, "cannot read include file '" + name + "'");
            return;
        }
        // A label on the include line gets the address where the included text begins, so it goes
        // in as a line of its own before that text.
        if (!l.Label.empty()) Lines.push_back(Line{l.File, l.No, l.Text, l.Label, "", {}, 0, false});
        load(path, text, depth + 1);
    }

    bool parse(const std::string& raw, const std::vector<Token>& t, Line& l) {
        std::size_t p = 0;
        if (t.empty()) return true;
        auto isColon = [&](std::size_t i) { return i < t.size() && t[i].K == Kind::Punct && t[i].Text == ":"; };
        if (t[0].K == Kind::Ident) {
            // Without a colon, an unknown name at the start of the line is a label. An indented
            // one counts as a label only before a known mnemonic or an =; otherwise it is taken as
            // the operation.
            bool indented = !raw.empty() && std::isspace(static_cast<unsigned char>(raw[0]));
            if (isColon(1)) {
                l.Label = t[0].Text;
                p = 2;
            } else if (!isKnown(t[0].Text) &&
                       (!indented || (t.size() > 1 && t[1].K == Kind::Ident && isKnown(t[1].Text)) ||
                        (t.size() > 1 && t[1].K == Kind::Punct && t[1].Text == "="))) {
                l.Label = t[0].Text;
                p = 1;
            }
        }
        if (p < t.size()) {
            if (t[p].K == Kind::Punct && t[p].Text == "=") {
                l.Op = "EQU";
            } else if (t[p].K != Kind::Ident) {
                error(l, "expected a mnemonic");
                return false;
            } else {
                l.Op = t[p].Text;
                if (l.Op.size() > 1 && l.Op[0] == '.' && isDirective(l.Op.substr(1))) l.Op = l.Op.substr(1);
            }
            p++;
        }
        if (p < t.size()) {
            l.Args.emplace_back();
            int depth = 0;
            for (; p < t.size(); p++) {
                const Token& k = t[p];
                if (k.K == Kind::Punct && k.Text == "(") depth++;
                if (k.K == Kind::Punct && k.Text == ")") depth--;
                if (k.K == Kind::Punct && k.Text == "," && depth == 0) {
                    l.Args.emplace_back();
                    continue;
                }
                l.Args.back().push_back(k);
            }
            // Catches DB 1,,2 and a trailing comma. A line without operands has no Args at all and
            // gets through; the passes check the count where it matters.
            for (const auto& a : l.Args)
                if (a.empty()) {
                    error(l, "empty operand");
                    return false;
                }
        }
        // With register names refused, MVI A,B cannot quietly load a symbol called B; it ends as
        // an undefined label.
        if (!l.Label.empty() && (l.Label[0] == '.' || regCode(l.Label) >= 0 || l.Label == "SP" || l.Label == "PSW")) {
            error(l, "bad label name '" + l.Label + "'");
            return false;
        }
        return true;
    }

    // ---- expressions

    struct evaluator {
        // A recursive descent parser that computes as it goes. The methods call each other from
        // the loosest operator to the tightest: |, ^, &, shifts, + and -, then * / %, then the
        // signs. Operators of one level fold from the left, so 8-4-2 is 2. After an error parsing
        // goes on with a value at hand, and the first error is the one kept.
        const std::vector<Token>& T;
        const Assembler& A;
        std::int64_t Here;
        std::size_t P = 0;
        std::string Err;         // first error
        // Kept apart from Err because pass 1 can try an undefined name again later, while a syntax
        // error is final.
        std::string Undefined;   // first undefined symbol

        bool at(const char* s) const { return P < T.size() && T[P].K == Kind::Punct && T[P].Text == s; }

        std::int64_t primary() {
            if (P >= T.size()) {
                if (Err.empty()) Err = "missing operand";
                return 0;
            }
            const Token& t = T[P++];
            switch (t.K) {
            case Kind::Number: return t.Value;
            case Kind::String:
                // Characters can be numbers: 'A' is 41H and 'AB' is 4142H, first character high.
                if (t.Text.size() == 1) return static_cast<unsigned char>(t.Text[0]);
                if (t.Text.size() == 2)
                    return static_cast<unsigned char>(t.Text[0]) << 8 | static_cast<unsigned char>(t.Text[1]);
                if (Err.empty()) Err = "string used as a number";
                return 0;
            case Kind::Ident: {
                // These bind like a sign, tighter than +: HIGH 1234H + 1 is 12H + 1 = 13H. A sum
                // needs parentheses.
                if (t.Text == "HIGH" || t.Text == "LOW") {
                    std::int64_t v = unary();
                    return t.Text == "HIGH" ? (v >> 8) & 0xFF : v & 0xFF;
                }
                auto it = A.Sym.find(t.Text);
                if (it == A.Sym.end()) {
                    if (Undefined.empty()) Undefined = t.Text;
                    return 0;
                }
                return it->second;
            }
            case Kind::Punct:
                if (t.Text == "$") return Here;
                if (t.Text == "(") {
                    std::int64_t v = orExpr();
                    if (!at(")")) {
                        if (Err.empty()) Err = "missing ')'";
                    } else {
                        P++;
                    }
                    return v;
                }
                break;
            }
            if (Err.empty()) Err = "bad expression at '" + t.Text + "'";
            return 0;
        }
        std::int64_t unary() {
            if (at("-")) return P++, -unary();
            if (at("+")) return P++, unary();
            // The complement is taken on 64 bits: ~0FH is -16, which a byte operand stores as F0H.
            if (at("~")) return P++, ~unary();
            return primary();
        }
        std::int64_t mul() {
            std::int64_t v = unary();
            while (at("*") || at("/") || at("%")) {
                std::string o = T[P++].Text;
                std::int64_t r = unary();
                if (o == "*") {
                    v *= r;
                } else if (r == 0) {
                    // An undefined name counts as 0 and may be the divisor, so the undefined name
                    // takes precedence; pass 1 can then retry the equ.
                    if (Err.empty() && Undefined.empty()) Err = "division by zero";
                    v = 0;
                } else {
                    v = o == "/" ? v / r : v % r;
                }
            }
            return v;
        }
        std::int64_t add() {
            std::int64_t v = mul();
            while (at("+") || at("-")) v = T[P++].Text == "+" ? v + mul() : v - mul();
            return v;
        }
        std::int64_t shift() {
            std::int64_t v = add();
            while (at("<<") || at(">>")) {
                bool left = T[P++].Text == "<<";
                std::int64_t r = add();
                // Shifting by a negative count or by 64 and more is undefined in C++. Counts
                // outside 0 to 62 become 63, which the next line answers itself: 0 to the left,
                // the sign (0 or -1) to the right.
                if (r < 0 || r > 62) r = 63;
                v = left ? (r == 63 ? 0 : v << r) : (r == 63 ? (v < 0 ? -1 : 0) : v >> r);
            }
            return v;
        }
        std::int64_t andExpr() {
            std::int64_t v = shift();
            while (at("&")) P++, v &= shift();
            return v;
        }
        std::int64_t xorExpr() {
            std::int64_t v = andExpr();
            while (at("^")) P++, v ^= andExpr();
            return v;
        }
        std::int64_t orExpr() {
            std::int64_t v = xorExpr();
            while (at("|")) P++, v |= xorExpr();
            return v;
        }
    };

    // Evaluates an operand. Returns nullopt after reporting an error; with
    // quiet set, an undefined symbol is not reported (the first pass).
    std::optional<std::int64_t> eval(const Line& l, const std::vector<Token>& t, bool quiet = false,
                                     bool* undefined = nullptr) {
        evaluator e{t, *this, l.Addr, 0, {}, {}};
        std::int64_t v = e.orExpr();
        if (e.Err.empty() && e.P < t.size()) e.Err = "bad expression at '" + t[e.P].Text + "'";
        // Reported even when quiet: a malformed expression cannot be mended by a later label.
        if (!e.Err.empty()) {
            error(l, e.Err);
            return std::nullopt;
        }
        if (!e.Undefined.empty()) {
            if (undefined) *undefined = true;
            if (!quiet) error(l, "undefined label '" + e.Undefined + "'");
            return std::nullopt;
        }
        return v;
    }

    // ---- pass 1: addresses

    void define(std::size_t i, const std::string& name, std::int64_t v) {
        auto it = Sym.find(name);
        if (it != Sym.end() && SymLine[name] != i) {
            error(Lines[i], "duplicate label '" + name + "'");
            return;
        }
        Sym[name] = v;
        SymLine[name] = i;
    }

    void cover(std::int64_t from, std::int64_t to) {  // [from, to)
        // An empty range such as DS 0 leaves the limits alone. Ds gaps are covered though they
        // hold no bytes, so a trailing ds lengthens the default output.
        if (to <= from) return;
        if (Lowest < 0 || from < Lowest) Lowest = from;
        if (to - 1 > Highest) Highest = to - 1;
    }

    std::int64_t dataSize(const Line& l) {
        std::int64_t n = 0;
        // Must match what data() emits: a lone string gives its length, anything else one byte. DB
        // 'AB',0 is 3 bytes, DB 'A'+1 is one.
        for (const auto& a : l.Args) n += (a.size() == 1 && a[0].K == Kind::String) ? static_cast<std::int64_t>(a[0].Text.size()) : 1;
        return n;
    }

    void pass1() {
        // Instruction and data sizes come from the form and the operands' shape, so their operands
        // may name labels further down. The bytes wait for pass 2, when the symbols are complete.
        Pc = 0;
        std::vector<std::size_t> pendingEqu;
        for (std::size_t i = 0; i < Lines.size(); i++) {
            Line& l = Lines[i];
            // Taken before an org moves Pc, so a label on the org line has the old address.
            l.Addr = Pc;
            // Lines after END get no address and no symbols; pass 2 stops at the same line.
            if (l.Op == "END") break;
            if (l.Op == "EQU") {
                if (l.Label.empty()) {
                    error(l, "equ needs a name");
                    l.Bad = true;
                    continue;
                }
                if (l.Args.size() != 1) {
                    error(l, "equ takes one value");
                    l.Bad = true;
                    continue;
                }
                bool undef = false;
                // Quiet, because the name may be defined further down; such lines wait in
                // pendingEqu.
                auto v = eval(l, l.Args[0], true, &undef);
                if (v) define(i, l.Label, *v);
                else if (undef) pendingEqu.push_back(i);
                else l.Bad = true;
                continue;
            }
            if (!l.Label.empty()) define(i, l.Label, Pc);
            if (l.Op.empty()) continue;
            if (l.Op == "ORG") {
                if (l.Args.size() != 1) {
                    error(l, "org takes one address");
                    continue;
                }
                // Not quiet: the addresses that follow depend on this value, so a name used here
                // must be defined above. The same holds for the ds count.
                auto v = eval(l, l.Args[0]);
                if (!v) continue;
                if (*v < 0 || *v > 0xFFFF) {
                    error(l, "address out of range: " + std::to_string(*v));
                    continue;
                }
                Pc = *v;
                // An org counts as the start of the default output even without code after it: ORG
                // 100H, ORG 200H and one byte give 257 bytes from 100H.
                if (Lowest < 0 || Pc < Lowest) Lowest = Pc;
                continue;
            }
            std::int64_t n = 0;
            if (l.Op == "DB" || l.Op == "DEFB" || l.Op == "BYTE") {
                n = dataSize(l);
            } else if (l.Op == "DW" || l.Op == "DEFW" || l.Op == "WORD") {
                n = 2 * static_cast<std::int64_t>(l.Args.size());
            } else if (l.Op == "DS" || l.Op == "DEFS") {
                if (l.Args.empty() || l.Args.size() > 2) {
                    error(l, "ds takes a count and an optional fill byte");
                    l.Bad = true;
                    continue;
                }
                auto v = eval(l, l.Args[0]);
                if (!v) {
                    l.Bad = true;
                    continue;
                }
                if (*v < 0 || *v > 0x10000) {
                    error(l, "bad ds count: " + std::to_string(*v));
                    l.Bad = true;
                    continue;
                }
                n = *v;
            } else if (const Op* o = findOp(l.Op)) {
                n = sizeOf(o->F);
            } else {
                continue;  // reported in pass 2
            }
            cover(Pc, Pc + n);
            Pc += n;
        }
        // An equ may name a label further down; settle those now that every
        // address is known.
        bool progress = true;
        // A round that settles no equ ends the loop. With A equ B, B equ C and C equ 5, C is known
        // from the walk above, the first round settles B and the second A. A equ B with B equ A
        // makes no progress and is reported below.
        while (!pendingEqu.empty() && progress) {
            progress = false;
            for (auto it = pendingEqu.begin(); it != pendingEqu.end();) {
                bool undef = false;
                auto v = eval(Lines[*it], Lines[*it].Args[0], true, &undef);
                if (v) {
                    define(*it, Lines[*it].Label, *v);
                    it = pendingEqu.erase(it);
                    progress = true;
                } else {
                    ++it;
                }
            }
        }
        for (std::size_t i : pendingEqu) {
            eval(Lines[i], Lines[i].Args[0]);  // reports the undefined name
            Lines[i].Bad = true;
        }
    }

    // ---- pass 2: bytes

    std::vector<std::uint8_t> Out;  // bytes of the current line

    bool operands(const Line& l, std::size_t n) {
        if (l.Args.size() == n) return true;
        error(l, "wrong number of operands for '" + l.Op + "'");
        return false;
    }

    std::optional<std::int64_t> value(const Line& l, const std::vector<Token>& t, std::int64_t lo,
                                      std::int64_t hi) {
        auto v = eval(l, t);
        if (!v) return std::nullopt;
        // The ranges callers pass span the signed and the unsigned reading of a field. For a byte
        // that is -80H to FFH: -1 and 255 both store FFH, while 256 and -129 are errors.
        if (*v < lo || *v > hi) {
            error(l, "value out of range: " + std::to_string(*v));
            return std::nullopt;
        }
        return *v;
    }

    int reg(const Line& l, const std::vector<Token>& t) {
        int r = (t.size() == 1 && t[0].K == Kind::Ident) ? regCode(t[0].Text) : -1;
        if (r < 0) error(l, "bad register '" + text(t) + "'");
        return r;
    }

    // Pair codes; which names a form accepts differs (SP or PSW, B/D only).
    int pair(const Line& l, const std::vector<Token>& t, Form f) {
        // Code 3 is SP or PSW depending on the instruction, so the form decides which name is
        // accepted. LDAX and STAX stop at D: H would turn 0AH into 2AH, which is LHLD.
        std::string s = (t.size() == 1 && t[0].K == Kind::Ident) ? t[0].Text : "";
        int r = -1;
        if (s == "B" || s == "BC") r = 0;
        else if (s == "D" || s == "DE") r = 1;
        else if ((s == "H" || s == "HL") && f != Form::PairBD) r = 2;
        else if (s == "SP" && (f == Form::Pair || f == Form::Lxi)) r = 3;
        else if (s == "PSW" && f == Form::PairPsw) r = 3;
        if (r < 0) error(l, "bad register '" + text(t) + "'");
        return r;
    }

    static std::string text(const std::vector<Token>& t) {
        std::string s;
        for (const auto& k : t) {
            if (!s.empty()) s += ' ';
            s += k.K == Kind::String ? "'" + k.Text + "'" : k.Text;
        }
        return s;
    }

    void emit8(std::int64_t v) { Out.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
    // Low byte first, as the 8085 reads words: 1234H gives 34 12, and -2 gives FE FF.
    void emit16(std::int64_t v) {
        emit8(v);
        emit8(v >> 8);
    }

    // Operands are checked before the first byte goes out, so a faulty line emits nothing instead
    // of a lone opcode. The number of bytes must match sizeOf().
    void instruction(const Line& l, const Op& o) {
        switch (o.F) {
        case Form::None:
            if (operands(l, 0)) emit8(o.Code);
            break;
        case Form::Addr:
            if (!operands(l, 1)) break;
            if (auto v = value(l, l.Args[0], -0x8000, 0xFFFF)) {
                emit8(o.Code);
                emit16(*v);
            }
            break;
        case Form::Imm8:
            if (!operands(l, 1)) break;
            if (auto v = value(l, l.Args[0], -0x80, 0xFF)) {
                emit8(o.Code);
                emit8(*v);
            }
            break;
        case Form::Src:
            if (!operands(l, 1)) break;
            if (int r = reg(l, l.Args[0]); r >= 0) emit8(o.Code | r);
            break;
        case Form::Dst:
            if (!operands(l, 1)) break;
            if (int r = reg(l, l.Args[0]); r >= 0) emit8(o.Code | r << 3);
            break;
        case Form::Mvi: {
            if (!operands(l, 2)) break;
            // Both operands are looked at before the test, so a line with two faults reports both.
            int r = reg(l, l.Args[0]);
            auto v = value(l, l.Args[1], -0x80, 0xFF);
            if (r >= 0 && v) {
                emit8(o.Code | r << 3);
                emit8(*v);
            }
            break;
        }
        case Form::Mov: {
            if (!operands(l, 2)) break;
            int d = reg(l, l.Args[0]);
            int s = reg(l, l.Args[1]);
            if (d < 0 || s < 0) break;
            // That encoding is HLT; a memory-to-memory move does not exist.
            if (d == 6 && s == 6) {
                error(l, "bad register 'M' (MOV M,M does not exist)");
                break;
            }
            emit8(o.Code | d << 3 | s);
            break;
        }
        case Form::Pair:
        case Form::PairBD:
        case Form::PairPsw:
            if (!operands(l, 1)) break;
            // INX SP is 03H | 3 << 4 = 33H; PUSH PSW is C5H | 3 << 4 = F5H.
            if (int r = pair(l, l.Args[0], o.F); r >= 0) emit8(o.Code | r << 4);
            break;
        case Form::Lxi: {
            if (!operands(l, 2)) break;
            int r = pair(l, l.Args[0], o.F);
            auto v = value(l, l.Args[1], -0x8000, 0xFFFF);
            if (r >= 0 && v) {
                emit8(o.Code | r << 4);
                emit16(*v);
            }
            break;
        }
        case Form::Rst:
            if (!operands(l, 1)) break;
            // RST 7 is C7H | 7 << 3 = FFH.
            if (auto v = value(l, l.Args[0], 0, 7)) emit8(o.Code | *v << 3);
            break;
        }
    }

    void data(const Line& l, bool words) {
        if (l.Args.empty()) {
            error(l, "wrong number of operands for '" + l.Op + "'");
            return;
        }
        for (const auto& a : l.Args) {
            // A string standing alone is spread out into characters; inside an expression, or in
            // DW, it is a number.
            if (!words && a.size() == 1 && a[0].K == Kind::String) {
                for (char c : a[0].Text) emit8(static_cast<unsigned char>(c));
                continue;
            }
            auto v = words ? value(l, a, -0x8000, 0xFFFF) : value(l, a, -0x80, 0xFF);
            if (!v) {
                // Keep the line's size so later addresses in the listing stay right.
                words ? emit16(0) : emit8(0);
                continue;
            }
            words ? emit16(*v) : emit8(*v);
        }
    }

    void pass2() {
        // Addresses come from pass 1 and are not worked out again. The bytes of a line gather in
        // Out, then go into memory through store() and into the listing.
        Pc = 0;
        for (std::size_t i = 0; i < Lines.size(); i++) {
            Line& l = Lines[i];
            Pc = l.Addr;
            Out.clear();
            if (l.Op == "END") {
                listLine(l, {});
                break;
            }
            // Ds without a fill byte leaves a gap: its bytes stay unused, so later code may be
            // placed there, and image() fills the rest with Opt.Fill.
            bool reserve = false;
            std::int64_t reserveCount = 0;
            std::int64_t reserveFill = Opt.Fill;
            if (l.Bad || l.Op.empty() || l.Op == "EQU" || l.Op == "ORG") {
                // nothing to emit
            } else if (l.Op == "DB" || l.Op == "DEFB" || l.Op == "BYTE") {
                data(l, false);
            } else if (l.Op == "DW" || l.Op == "DEFW" || l.Op == "WORD") {
                data(l, true);
            } else if (l.Op == "DS" || l.Op == "DEFS") {
                reserve = true;
                // Pass 1 already got a value for this count, and pass 2 runs only when no errors
                // were reported, so the optional is not empty.
                reserveCount = *eval(l, l.Args[0]);
                if (l.Args.size() == 2) {
                    auto f = value(l, l.Args[1], -0x80, 0xFF);
                    if (f) reserveFill = *f & 0xFF;
                    // An explicit fill byte is data, not a gap.
                    for (std::int64_t k = 0; k < reserveCount; k++) emit8(reserveFill);
                    reserve = false;
                }
            } else if (const Op* o = findOp(l.Op)) {
                instruction(l, *o);
            } else {
                error(l, "unknown mnemonic '" + l.Op + "'");
            }
            if (!reserve) store(l, Out);
            listLine(l, Out, reserve ? reserveCount : 0);
        }
    }

    void store(const Line& l, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t k = 0; k < bytes.size(); k++) {
            std::int64_t a = l.Addr + static_cast<std::int64_t>(k);
            // Checked for each byte, as a line may start below FFFFH and run past it.
            if (a > 0xFFFF) {
                error(l, "address beyond 0xFFFF");
                return;
            }
            // Happens when an org goes back: three bytes at 0 and then ORG 2 clash at 2. The first
            // clash ends the line, giving one error for it.
            if (Used[static_cast<std::size_t>(a)]) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "code overlaps earlier code at 0x%04X", static_cast<unsigned>(a));
                error(l, buf);
                return;
            }
            Used[static_cast<std::size_t>(a)] = true;
            Mem[static_cast<std::size_t>(a)] = bytes[k];
        }
    }

    // ---- listing

    void listLine(const Line& l, const std::vector<std::uint8_t>& bytes, std::int64_t reserved = 0) {
        if (!Opt.Listing) return;
        char buf[32];
        std::size_t k = 0;
        bool first = true;
        // Runs at least once, so a line without bytes still appears. Longer data goes on in rows
        // of four bytes: six bytes at 100H give rows at 0100 and 0104, the second without line
        // number and source.
        do {
            const std::size_t start = k;
            std::string hex;
            for (std::size_t j = 0; j < 4 && k < bytes.size(); j++, k++) {
                std::snprintf(buf, sizeof buf, "%02X ", bytes[k]);
                hex += buf;
            }
            bool hasAddr = !bytes.empty() || reserved > 0 || l.Op == "ORG" || !l.Label.empty();
            std::int64_t shownAddr = l.Addr + static_cast<std::int64_t>(start);
            if (l.Op == "EQU" && Sym.count(l.Label)) {
                std::snprintf(buf, sizeof buf, "=%04X ", static_cast<unsigned>(Sym[l.Label] & 0xFFFF));
            } else if (hasAddr) {
                std::snprintf(buf, sizeof buf, "%04X  ", static_cast<unsigned>(shownAddr & 0xFFFF));
            } else {
                std::snprintf(buf, sizeof buf, "      ");
            }
            R.Listing += buf;
            hex.resize(14, ' ');
            R.Listing += hex;
            if (first) {
                std::snprintf(buf, sizeof buf, "%5d  ", l.No);
                R.Listing += buf + l.Text;
            }
            R.Listing += '\n';
            first = false;
        } while (k < bytes.size());
    }

    void symbolTable() {
        if (!Opt.Listing) return;
        R.Listing += "\nSymbols:\n";
        char buf[32];
        for (const auto& [name, v] : Sym) {
            std::snprintf(buf, sizeof buf, "%04X  ", static_cast<unsigned>(v & 0xFFFF));
            R.Listing += buf + name + '\n';
        }
    }

    // ---- output

    void image() {
        if (Lowest < 0) Lowest = 0;
        // A negative Base or Size means the source decides. Code from 100H to 10FH gives base 100H
        // and size 10FH + 1 - 100H = 16.
        std::int64_t base = Opt.Base >= 0 ? Opt.Base : Lowest;
        std::int64_t size = Opt.Size >= 0 ? Opt.Size : (Highest < base ? 0 : Highest + 1 - base);
        if (base + size > 0x10000) {
            R.Errors.push_back("output range goes beyond 0xFFFF");
            return;
        }
        for (std::int64_t a = 0; a < 0x10000; a++) {
            // Code outside a chosen range is an error and is not cut off. Ds gaps do not count,
            // since they are not marked as used.
            if (Used[static_cast<std::size_t>(a)] && (a < base || a >= base + size)) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "code at 0x%04X lies outside the output (0x%04X-0x%04X)",
                              static_cast<unsigned>(a), static_cast<unsigned>(base),
                              static_cast<unsigned>(base + size - 1));
                R.Errors.push_back(buf);
                return;
            }
        }
        R.Origin = base;
        R.Binary.assign(static_cast<std::size_t>(size), Opt.Fill);
        for (std::int64_t k = 0; k < size; k++)
            if (Used[static_cast<std::size_t>(base + k)]) R.Binary[static_cast<std::size_t>(k)] = Mem[static_cast<std::size_t>(base + k)];
    }

    Result run(const std::string& name, const std::string& text) {
        // Each step relies on the one before: a line dropped while loading would shift the
        // addresses, and pass 2 takes the ds counts for granted.
        load(name, text, 0);
        if (R.Errors.empty()) pass1();
        if (R.Errors.empty()) pass2();
        symbolTable();
        if (R.Errors.empty()) image();
        // Tested once more because image() can report errors of its own.
        if (!R.Errors.empty()) {
            R.Binary.clear();
            R.Listing.clear();
        }
        // Handed out after a failure too, with the symbols defined up to then.
        R.Symbols = Sym;
        return std::move(R);
    }
};

}  // namespace

// A reader for files on disk; text is left unchanged when the read fails.
bool ReadFile(const std::string& path, std::string& text) {
    files::ReadResult r = files::ReadFileLimited(std::filesystem::path(path), MaxSourceBytes);
    if (!r.Ok()) return false;
    text = std::move(r.Text);
    return true;
}

// The name appears in messages, and its folder is the base for relative includes. The reader is
// called for included files; the main text comes ready.
Result AssembleText(const std::string& name, const std::string& text, const Options& opt, const Reader& read) {
    Assembler a(opt, read);
    return a.run(name, text);
}

// The path doubles as the name, so includes are looked up beside the file. A failed read has no
// line to point at, so its message carries the path alone.
Result Assemble(const std::string& path, const Options& opt, const Reader& read) {
    std::string text;
    if (!read(path, text)) {
        Result r;
        r.Errors.push_back(path + ": cannot read the file");
        return r;
    }
    return AssembleText(path, text, opt, read);
}

}  // namespace asm85
