/*
 * Runs the assembler on short sources held in memory and compares the bytes, symbols, listing and
 * error texts it returns. Nearly all tests go through assemble, which supplies the main text and a
 * map that stands in for include files; tables of cases hold the source beside the expected
 * result. The opcode table covers all 256 first bytes, and later tests cover expressions,
 * directives, labels, includes, errors and the output range. When ASM85_EXE is defined, a last
 * test runs the program itself on real files in a temporary directory.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/process.h"

#include "asm85/asm85.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Assembles text held in memory; includes are looked up in files.
asm85::Result assemble(const std::string& text, const asm85::Options& opt = {},
                       const std::map<std::string, std::string>& files = {}) {
    // The path has to match a key exactly, so the map also shows how the assembler resolved an
    // include. Returning false for an unknown path leads to the "cannot read include file" error.
    auto read = [&files](const std::string& path, std::string& out) {
        auto it = files.find(path);
        if (it == files.end()) return false;
        out = it->second;
        return true;
    };
    // The name given here is the one that the expected messages begin with, as in "t.asm:2:".
    return asm85::AssembleText("t.asm", text, opt, read);
}

// Puts each error on a line of its own for the output of a failed assertion.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += e + "\n";
    return s;
}

// N is the length of the instruction, one to three bytes. B is zero beyond its listed bytes, so N
// is what tells an operand byte of 0x00 from padding: "call 0x0000" has N 3, "NOP" has N 1.
struct OpCase {
    const char* Line;
    std::uint8_t N;
    std::array<std::uint8_t, 3> B;
};

// One line per opcode, mnemonics and registers in mixed case.
constexpr OpCase opCases[] = {
    {"NOP", 1, {0x00}},
    {"lxi b,0x1234", 3, {0x01, 0x34, 0x12}},
    {"stax B", 1, {0x02}},
    {"inx B", 1, {0x03}},
    {"inr B", 1, {0x04}},
    {"dcr B", 1, {0x05}},
    {"mvi B,0x5A", 2, {0x06, 0x5A}},
    {"rlc", 1, {0x07}},
    {"dsub", 1, {0x08}},
    {"dad B", 1, {0x09}},
    {"ldax B", 1, {0x0A}},
    {"dcx B", 1, {0x0B}},
    {"inr C", 1, {0x0C}},
    {"dcr C", 1, {0x0D}},
    {"mvi C,0x5A", 2, {0x0E, 0x5A}},
    {"RRC", 1, {0x0F}},
    {"arhl", 1, {0x10}},
    {"lxi d,0x1234", 3, {0x11, 0x34, 0x12}},
    {"stax D", 1, {0x12}},
    {"inx D", 1, {0x13}},
    {"inr D", 1, {0x14}},
    {"dcr D", 1, {0x15}},
    {"mvi D,0x5A", 2, {0x16, 0x5A}},
    {"ral", 1, {0x17}},
    {"RDEL", 1, {0x18}},
    {"dad D", 1, {0x19}},
    {"ldax D", 1, {0x1A}},
    {"dcx D", 1, {0x1B}},
    {"inr E", 1, {0x1C}},
    {"dcr E", 1, {0x1D}},
    {"mvi E,0x5A", 2, {0x1E, 0x5A}},
    {"rar", 1, {0x1F}},
    {"rim", 1, {0x20}},
    {"lxi h,0x1234", 3, {0x21, 0x34, 0x12}},
    {"shld 0xBEEF", 3, {0x22, 0xEF, 0xBE}},
    {"inx H", 1, {0x23}},
    {"inr H", 1, {0x24}},
    {"dcr H", 1, {0x25}},
    {"mvi H,0x5A", 2, {0x26, 0x5A}},
    {"DAA", 1, {0x27}},
    {"ldhi 0x80", 2, {0x28, 0x80}},
    {"dad H", 1, {0x29}},
    {"lhld 0xBEEF", 3, {0x2A, 0xEF, 0xBE}},
    {"dcx H", 1, {0x2B}},
    {"inr L", 1, {0x2C}},
    {"dcr L", 1, {0x2D}},
    {"mvi L,0x5A", 2, {0x2E, 0x5A}},
    {"cma", 1, {0x2F}},
    {"SIM", 1, {0x30}},
    {"lxi sp,0x1234", 3, {0x31, 0x34, 0x12}},
    {"sta 0x4321", 3, {0x32, 0x21, 0x43}},
    {"inx SP", 1, {0x33}},
    {"inr M", 1, {0x34}},
    {"dcr M", 1, {0x35}},
    {"mvi M,0x5A", 2, {0x36, 0x5A}},
    {"stc", 1, {0x37}},
    {"ldsi 0x7F", 2, {0x38, 0x7F}},
    {"dad SP", 1, {0x39}},
    {"lda 0x4321", 3, {0x3A, 0x21, 0x43}},
    {"dcx SP", 1, {0x3B}},
    {"inr A", 1, {0x3C}},
    {"dcr A", 1, {0x3D}},
    {"mvi A,0x5A", 2, {0x3E, 0x5A}},
    {"CMC", 1, {0x3F}},
    {"mov b,b", 1, {0x40}},
    {"mov B,C", 1, {0x41}},
    {"mov b,d", 1, {0x42}},
    {"mov B,E", 1, {0x43}},
    {"mov b,h", 1, {0x44}},
    {"mov B,L", 1, {0x45}},
    {"mov b,m", 1, {0x46}},
    {"mov B,A", 1, {0x47}},
    {"mov C,B", 1, {0x48}},
    {"mov c,c", 1, {0x49}},
    {"mov C,D", 1, {0x4A}},
    {"mov c,e", 1, {0x4B}},
    {"mov C,H", 1, {0x4C}},
    {"mov c,l", 1, {0x4D}},
    {"mov C,M", 1, {0x4E}},
    {"mov c,a", 1, {0x4F}},
    {"mov d,b", 1, {0x50}},
    {"mov D,C", 1, {0x51}},
    {"mov d,d", 1, {0x52}},
    {"mov D,E", 1, {0x53}},
    {"mov d,h", 1, {0x54}},
    {"mov D,L", 1, {0x55}},
    {"mov d,m", 1, {0x56}},
    {"mov D,A", 1, {0x57}},
    {"mov E,B", 1, {0x58}},
    {"mov e,c", 1, {0x59}},
    {"mov E,D", 1, {0x5A}},
    {"mov e,e", 1, {0x5B}},
    {"mov E,H", 1, {0x5C}},
    {"mov e,l", 1, {0x5D}},
    {"mov E,M", 1, {0x5E}},
    {"mov e,a", 1, {0x5F}},
    {"mov h,b", 1, {0x60}},
    {"mov H,C", 1, {0x61}},
    {"mov h,d", 1, {0x62}},
    {"mov H,E", 1, {0x63}},
    {"mov h,h", 1, {0x64}},
    {"mov H,L", 1, {0x65}},
    {"mov h,m", 1, {0x66}},
    {"mov H,A", 1, {0x67}},
    {"mov L,B", 1, {0x68}},
    {"mov l,c", 1, {0x69}},
    {"mov L,D", 1, {0x6A}},
    {"mov l,e", 1, {0x6B}},
    {"mov L,H", 1, {0x6C}},
    {"mov l,l", 1, {0x6D}},
    {"mov L,M", 1, {0x6E}},
    {"mov l,a", 1, {0x6F}},
    {"mov m,b", 1, {0x70}},
    {"mov M,C", 1, {0x71}},
    {"mov m,d", 1, {0x72}},
    {"mov M,E", 1, {0x73}},
    {"mov m,h", 1, {0x74}},
    {"mov M,L", 1, {0x75}},
    {"hlt", 1, {0x76}},
    {"mov M,A", 1, {0x77}},
    {"mov A,B", 1, {0x78}},
    {"mov a,c", 1, {0x79}},
    {"mov A,D", 1, {0x7A}},
    {"mov a,e", 1, {0x7B}},
    {"mov A,H", 1, {0x7C}},
    {"mov a,l", 1, {0x7D}},
    {"mov A,M", 1, {0x7E}},
    {"mov a,a", 1, {0x7F}},
    {"add B", 1, {0x80}},
    {"add C", 1, {0x81}},
    {"add D", 1, {0x82}},
    {"add E", 1, {0x83}},
    {"add H", 1, {0x84}},
    {"add L", 1, {0x85}},
    {"add M", 1, {0x86}},
    {"add A", 1, {0x87}},
    {"adc B", 1, {0x88}},
    {"adc C", 1, {0x89}},
    {"adc D", 1, {0x8A}},
    {"adc E", 1, {0x8B}},
    {"adc H", 1, {0x8C}},
    {"adc L", 1, {0x8D}},
    {"adc M", 1, {0x8E}},
    {"adc A", 1, {0x8F}},
    {"sub B", 1, {0x90}},
    {"sub C", 1, {0x91}},
    {"sub D", 1, {0x92}},
    {"sub E", 1, {0x93}},
    {"sub H", 1, {0x94}},
    {"sub L", 1, {0x95}},
    {"sub M", 1, {0x96}},
    {"sub A", 1, {0x97}},
    {"sbb B", 1, {0x98}},
    {"sbb C", 1, {0x99}},
    {"sbb D", 1, {0x9A}},
    {"sbb E", 1, {0x9B}},
    {"sbb H", 1, {0x9C}},
    {"sbb L", 1, {0x9D}},
    {"sbb M", 1, {0x9E}},
    {"sbb A", 1, {0x9F}},
    {"ana B", 1, {0xA0}},
    {"ana C", 1, {0xA1}},
    {"ana D", 1, {0xA2}},
    {"ana E", 1, {0xA3}},
    {"ana H", 1, {0xA4}},
    {"ana L", 1, {0xA5}},
    {"ana M", 1, {0xA6}},
    {"ana A", 1, {0xA7}},
    {"xra B", 1, {0xA8}},
    {"xra C", 1, {0xA9}},
    {"xra D", 1, {0xAA}},
    {"xra E", 1, {0xAB}},
    {"xra H", 1, {0xAC}},
    {"xra L", 1, {0xAD}},
    {"xra M", 1, {0xAE}},
    {"xra A", 1, {0xAF}},
    {"ora B", 1, {0xB0}},
    {"ora C", 1, {0xB1}},
    {"ora D", 1, {0xB2}},
    {"ora E", 1, {0xB3}},
    {"ora H", 1, {0xB4}},
    {"ora L", 1, {0xB5}},
    {"ora M", 1, {0xB6}},
    {"ora A", 1, {0xB7}},
    {"cmp B", 1, {0xB8}},
    {"cmp C", 1, {0xB9}},
    {"cmp D", 1, {0xBA}},
    {"cmp E", 1, {0xBB}},
    {"cmp H", 1, {0xBC}},
    {"cmp L", 1, {0xBD}},
    {"cmp M", 1, {0xBE}},
    {"cmp A", 1, {0xBF}},
    {"rnz", 1, {0xC0}},
    {"pop B", 1, {0xC1}},
    {"jnz 0x0102", 3, {0xC2, 0x02, 0x01}},
    {"jmp 0xFFFF", 3, {0xC3, 0xFF, 0xFF}},
    {"cnz 0x0304", 3, {0xC4, 0x04, 0x03}},
    {"push b", 1, {0xC5}},
    {"adi 0x99", 2, {0xC6, 0x99}},
    {"rst 0", 1, {0xC7}},
    {"rz", 1, {0xC8}},
    {"RET", 1, {0xC9}},
    {"jz 0x0102", 3, {0xCA, 0x02, 0x01}},
    {"rstv", 1, {0xCB}},
    {"cz 0x0304", 3, {0xCC, 0x04, 0x03}},
    {"call 0x0000", 3, {0xCD, 0x00, 0x00}},
    {"aci 0x99", 2, {0xCE, 0x99}},
    {"rst 1", 1, {0xCF}},
    {"rnc", 1, {0xD0}},
    {"pop D", 1, {0xD1}},
    {"jnc 0x0102", 3, {0xD2, 0x02, 0x01}},
    {"out 0x10", 2, {0xD3, 0x10}},
    {"cnc 0x0304", 3, {0xD4, 0x04, 0x03}},
    {"push d", 1, {0xD5}},
    {"sui 0x99", 2, {0xD6, 0x99}},
    {"rst 2", 1, {0xD7}},
    {"rc", 1, {0xD8}},
    {"shlx", 1, {0xD9}},
    {"jc 0x0102", 3, {0xDA, 0x02, 0x01}},
    {"in 0xFE", 2, {0xDB, 0xFE}},
    {"cc 0x0304", 3, {0xDC, 0x04, 0x03}},
    {"jnk 0x4000", 3, {0xDD, 0x00, 0x40}},
    {"sbi 0x99", 2, {0xDE, 0x99}},
    {"rst 3", 1, {0xDF}},
    {"rpo", 1, {0xE0}},
    {"pop H", 1, {0xE1}},
    {"jpo 0x0102", 3, {0xE2, 0x02, 0x01}},
    {"xthl", 1, {0xE3}},
    {"cpo 0x0304", 3, {0xE4, 0x04, 0x03}},
    {"push h", 1, {0xE5}},
    {"ani 0x99", 2, {0xE6, 0x99}},
    {"rst 4", 1, {0xE7}},
    {"rpe", 1, {0xE8}},
    {"pchl", 1, {0xE9}},
    {"jpe 0x0102", 3, {0xEA, 0x02, 0x01}},
    {"xchg", 1, {0xEB}},
    {"cpe 0x0304", 3, {0xEC, 0x04, 0x03}},
    {"LHLX", 1, {0xED}},
    {"xri 0x99", 2, {0xEE, 0x99}},
    {"rst 5", 1, {0xEF}},
    {"rp", 1, {0xF0}},
    {"pop PSW", 1, {0xF1}},
    {"jp 0x0102", 3, {0xF2, 0x02, 0x01}},
    {"DI", 1, {0xF3}},
    {"cp 0x0304", 3, {0xF4, 0x04, 0x03}},
    {"push psw", 1, {0xF5}},
    {"ori 0x99", 2, {0xF6, 0x99}},
    {"rst 6", 1, {0xF7}},
    {"rm", 1, {0xF8}},
    {"SPHL", 1, {0xF9}},
    {"jm 0x0102", 3, {0xFA, 0x02, 0x01}},
    {"ei", 1, {0xFB}},
    {"cm 0x0304", 3, {0xFC, 0x04, 0x03}},
    {"jk 0x1000", 3, {0xFD, 0x00, 0x10}},
    {"cpi 0x99", 2, {0xFE, 0x99}},
    {"rst 7", 1, {0xFF}},
};

// Assembles each row as a program of its own, then checks that the rows together reach every
// opcode. That includes the undocumented 8085 instructions, such as dsub and shlx.
TEST(Asm85, EveryOpcodeFromOneLine) {
    std::array<bool, 256> seen{};
    for (const auto& c : opCases) {
        SCOPED_TRACE(c.Line);
        // The indent matters: a word at the very start of a line can be taken as a label without a
        // colon.
        auto r = assemble(std::string("        ") + c.Line + "\n");
        ASSERT_TRUE(r.Ok()) << joined(r.Errors);
        // Compares the whole output, so an instruction with too many bytes fails as well as one
        // with too few.
        EXPECT_EQ(r.Binary, Bytes(c.B.begin(), c.B.begin() + c.N));
        // The expectation above does not stop the test on a mismatch, so an empty output has to be
        // kept away from the index.
        if (!r.Binary.empty()) seen[r.Binary[0]] = true;
    }
    // Guards the table itself: a row that is dropped, or replaced by a copy of another, leaves its
    // opcode unseen.
    for (int op = 0; op < 256; op++) EXPECT_TRUE(seen[static_cast<std::size_t>(op)]) << "opcode " << op;
}

// The pair sits in bits 4 and 5 of the opcode. DE is pair 1, so dad goes from 0x09 to 0x19; HL is
// pair 2, so push goes from 0xC5 to 0xE5; SP is pair 3, so dcx goes from 0x0B to 0x3B.
TEST(Asm85, RegisterPairSpellings) {
    struct Case {
        const char* Name;
        const char* Line;
        std::uint8_t Byte;
    };
    constexpr Case cases[] = {
        {"BC for B", "inx bc", 0x03},
        {"DE for D", "dad de", 0x19},
        {"HL for H", "push hl", 0xE5},
        {"label with a register-like prefix", "x: dcx sp", 0x3B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // With the leading space, the row with "x:" also shows that a label ending in a colon need
        // not start in the first column.
        auto r = assemble(std::string(" ") + c.Line + "\n");
        ASSERT_TRUE(r.Ok()) << joined(r.Errors);
        EXPECT_EQ(r.Binary, Bytes{c.Byte});
    }
}

// Evaluates each expression as the operand of a dw, so one word in the output carries the result.
TEST(Asm85, Expressions) {
    struct Case {
        const char* Name;
        const char* Expr;
        // Wider than the word it is compared with; the check masks it to 16 bits.
        std::int64_t Value;  // checked as a 16-bit word
    };
    // Operands are chosen so that a wrong grouping gives another number. 10-3-2 would be 9 from
    // the right, and 1<<2+1 would be 5 if the shift came first. In 0F0h&3Ch|1 the and gives 30h,
    // then the or gives 31h. "0bh" must read as hex 11 although it starts like a binary prefix.
    constexpr Case cases[] = {
        {"precedence", "1+2*3", 7},
        {"parentheses", "(1+2)*3", 9},
        {"unary minus wraps", "-2", 0xFFFE},
        {"double negation", "-(-5)", 5},
        {"subtraction is left to right", "10-3-2", 5},
        {"division truncates", "10/3", 3},
        {"shift left", "1<<12", 0x1000},
        {"shift right", "0F000h>>8", 0xF0},
        {"and binds tighter than or", "0F0h&3Ch|1", 0x31},
        {"shift binds looser than +", "1<<2+1", 8},
        {"hex with h", "0ABCDh", 0xABCD},
        {"hex with 0x", "0x1f", 0x1F},
        {"binary with b", "1010b", 10},
        {"binary with 0b", "0b1100", 12},
        {"hex ending in b digits needs h", "0bh", 11},
        {"character constant", "'A'", 65},
        {"character arithmetic", "'a'-'A'", 32},
        {"current address", "$", 0x1234},
        {"current address arithmetic", "$+2", 0x1236},
        {"high and low", "HIGH 1234h + low 5678h", 0x12 + 0x78},
        {"complement", "~0 & 0FFh", 0xFF},
        {"equ name", "ten*ten", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The equ makes the name ten known, and the org gives $ a value worth testing: the address
        // of the dw itself, 0x1234.
        auto r = assemble(std::string("ten equ 10\n org 1234h\n dw ") + c.Expr + "\n");
        ASSERT_TRUE(r.Ok()) << joined(r.Errors);
        // The output starts at the org, not at address 0, so only the two bytes of the word are
        // there. The assertion also protects the indexing below.
        ASSERT_EQ(r.Binary.size(), 2u);
        // Puts the word together low byte first. For "-2" the bytes are FE FF, giving 0xFFFE.
        EXPECT_EQ(r.Binary[0] | r.Binary[1] << 8, c.Value & 0xFFFF);
    }
}

// Checks how data reaches the output: strings, numbers, reserved gaps and names.
TEST(Asm85, DataDirectives) {
    struct Case {
        const char* Name;
        const char* Source;
        Bytes Want;
    };
    // A semicolon inside quotes is data, not the start of a comment. A quoted character followed
    // by an operator is a number, so 'A'+1 gives the one byte 'B'. A db value may be as low as
    // -128. Without a fill value, ds leaves 0xFF.
    const Case cases[] = {
        {"strings in both quotes", " db \"Ab\", 'c;d', 0", {'A', 'b', 'c', ';', 'd', 0}},
        {"character plus offset is a number", " db 'A'+1", {'B'}},
        {"negative byte", " db -128, -1", {0x80, 0xFF}},
        {"words are little-endian", " dw 1234h, -1", {0x34, 0x12, 0xFF, 0xFF}},
        {"ds leaves a gap of fill bytes", " db 1\n ds 2\n db 2", {1, 0xFF, 0xFF, 2}},
        {"ds with a fill value", " ds 3, 0AAh", {0xAA, 0xAA, 0xAA}},
        {"label without colon at the line start", "here db 7\n dw here", {7, 0, 0}},
        {"equ with an equals sign", "k = 5\n db k", {5}},
        {"end stops the source", " db 1\n end\n db 2", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // No indent is added here: the rows carry their own, because "here" and "k" must begin at
        // the first column.
        auto r = assemble(c.Source);
        ASSERT_TRUE(r.Ok()) << joined(r.Errors);
        EXPECT_EQ(r.Binary, c.Want);
    }
}

// Every operand here is used before it is defined. Addresses must therefore be settled from the
// instruction lengths alone, with the operand values filled in afterwards. The equ goes one step
// further, as it depends on two labels that come after it.
TEST(Asm85, ForwardReferences) {
    auto r = assemble(
        "        jmp later\n"        // 0000
        "        lxi h, table\n"     // 0003
        "        mvi a, count\n"     // 0006
        "count   equ tableEnd - table\n"
        "later:  ret\n"              // 0008
        "table:  db 1, 2, 3\n"       // 0009
        "tableEnd:\n");
    ASSERT_TRUE(r.Ok()) << joined(r.Errors);
    // The jump goes to 0008 and the table is at 0009. tableEnd is 000C, so count is 000C - 0009 =
    // 3. The parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(r.Binary, (Bytes{0xC3, 0x08, 0x00, 0x21, 0x09, 0x00, 0x3E, 0x03, 0xC9, 1, 2, 3}));
    // Symbols are stored under their upper-case names, so a lookup with the source's spelling
    // would not find them.
    EXPECT_EQ(r.Symbols.at("TABLEEND"), 0x0C);
    EXPECT_EQ(r.Symbols.at("COUNT"), 3);
}

// Covers three spellings of one label, the definition and two uses; both jumps must go to address
// 0.
TEST(Asm85, LabelsAreCaseInsensitive) {
    auto r = assemble("Loop: nop\n jmp LOOP\n jmp loop\n");
    ASSERT_TRUE(r.Ok()) << joined(r.Errors);
    EXPECT_EQ(r.Binary, (Bytes{0x00, 0xC3, 0, 0, 0xC3, 0, 0}));
}

// The inner include names only "b.asm", and the map has it only as "lib/b.asm". The lookup fails
// unless the directory of the including file is put in front.
TEST(Asm85, IncludeIsRelativeToTheIncludingFile) {
    const std::map<std::string, std::string> files = {
        {"lib/a.asm", " db 2\n include \"b.asm\"\nfromA: db 4\n"},
        {"lib/b.asm", " db 3\n"},
    };
    auto r = assemble(" db 1\n include \"lib/a.asm\"\n dw fromA\n", {}, files);
    ASSERT_TRUE(r.Ok()) << joined(r.Errors);
    // The bytes 1, 2 and 3 take addresses 0 to 2, so fromA is 3 and the dw gives 3, 0. A label
    // defined in an included file can thus be used by the file that includes it.
    EXPECT_EQ(r.Binary, (Bytes{1, 2, 3, 4, 3, 0}));
}

// The message has to name inc.asm, where the bad line stands, and not t.asm, which includes it.
// The mnemonic is reported in upper case although the source has it in lower case.
TEST(Asm85, ErrorsNameTheIncludedFileAndLine) {
    const std::map<std::string, std::string> files = {{"inc.asm", " nop\n bogus a\n"}};
    auto r = assemble(" nop\n include 'inc.asm'\n", {}, files);
    // Also keeps the index below in bounds, since a failed ASSERT leaves the test.
    ASSERT_EQ(r.Errors.size(), 1u);
    EXPECT_EQ(r.Errors[0], "inc.asm:2: unknown mnemonic 'BOGUS'");
}

// Pins the exact wording of the messages, including file name, line and punctuation, so rewording
// one means changing its row.
TEST(Asm85, Errors) {
    struct Case {
        const char* Name;
        const char* Source;
        const char* Error;  // the first error, exactly
    };
    // Values are reported in decimal whatever their spelling: 100h appears as 256. An org needs
    // its value when it is reached, so a label defined on the next line counts as undefined. An
    // overlap is blamed on the later line, 4 here. A dw at 0FFFFh fails because its second byte
    // would land at 10000h.
    constexpr Case cases[] = {
        {"unknown mnemonic", " nop\n foo a\n", "t.asm:2: unknown mnemonic 'FOO'"},
        {"bad register", " mov q, a\n", "t.asm:1: bad register 'Q'"},
        {"pair where a register belongs", " inr sp\n", "t.asm:1: bad register 'SP'"},
        {"psw for lxi", " lxi psw, 0\n", "t.asm:1: bad register 'PSW'"},
        {"sp for push", " push sp\n", "t.asm:1: bad register 'SP'"},
        {"h for ldax", " ldax h\n", "t.asm:1: bad register 'H'"},
        {"memory to memory", " mov m, m\n", "t.asm:1: bad register 'M' (MOV M,M does not exist)"},
        {"undefined label", " jmp nowhere\n", "t.asm:1: undefined label 'NOWHERE'"},
        {"undefined label in equ", "x equ y + 1\n", "t.asm:1: undefined label 'Y'"},
        {"duplicate label", "a1: nop\na1: nop\n", "t.asm:2: duplicate label 'A1'"},
        {"byte too large for db", " db 256\n", "t.asm:1: value out of range: 256"},
        {"byte too small for db", " db -129\n", "t.asm:1: value out of range: -129"},
        {"d8 too large", " mvi a, 300\n", "t.asm:1: value out of range: 300"},
        {"port too large", " out 100h\n", "t.asm:1: value out of range: 256"},
        {"rst number", " rst 8\n", "t.asm:1: value out of range: 8"},
        {"address too large", " jmp 10000h\n", "t.asm:1: value out of range: 65536"},
        {"missing include", " include \"nope.asm\"\n", "t.asm:1: cannot read include file 'nope.asm'"},
        {"unterminated string", " db \"abc\n", "t.asm:1: unterminated string"},
        {"unterminated character", " mvi a, 'x\n", "t.asm:1: unterminated string"},
        {"bad number", " db 12x\n", "t.asm:1: bad number '12x'"},
        {"operand count", " mov a\n", "t.asm:1: wrong number of operands for 'MOV'"},
        {"operand where none belongs", " nop 1\n", "t.asm:1: wrong number of operands for 'NOP'"},
        {"missing parenthesis", " db (1+2\n", "t.asm:1: missing ')'"},
        {"trailing junk", " db 1 2\n", "t.asm:1: bad expression at '2'"},
        {"division by zero", " db 1/0\n", "t.asm:1: division by zero"},
        {"forward org", " org later\nlater: nop\n", "t.asm:1: undefined label 'LATER'"},
        {"overlapping code", " org 10h\n nop\n org 10h\n nop\n", "t.asm:4: code overlaps earlier code at 0x0010"},
        {"past the top of memory", " org 0FFFFh\n dw 0\n", "t.asm:2: address beyond 0xFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // No files are passed, so the row with the missing include gets false from the lookup.
        auto r = assemble(c.Source);
        ASSERT_FALSE(r.Ok());
        EXPECT_EQ(r.Errors[0], c.Error);
        // An error leaves no partial output, even where earlier lines were good, as with the nop
        // before "foo a".
        EXPECT_TRUE(r.Binary.empty());
    }
}

// An error does not end the run: a bad mnemonic, a value out of range and an undefined label each
// give their own message.
TEST(Asm85, EveryErrorIsReported) {
    auto r = assemble(" foo\n mvi a, 999\n jmp x\n");
    ASSERT_EQ(r.Errors.size(), 3u);
    // The undefined label comes last, in line with its place in the source.
    EXPECT_EQ(r.Errors[2], "t.asm:3: undefined label 'X'");
}

// Checks which addresses the output spans, and that Origin is the address of its first byte.
TEST(Asm85, OutputRange) {
    struct Case {
        const char* Name;
        const char* Source;
        // -1 leaves the choice to the assembler, which then spans from the lowest to the highest
        // address that has bytes.
        std::int64_t Base, Size;
        std::int64_t Origin;
        Bytes Want;
    };
    // The orgs in the first row run backwards, so the output must follow addresses and not source
    // order. Addresses 10h to 20h make 17 bytes: the 1, fifteen bytes of fill, then the 2. In the
    // last row the base wins over the org: the output starts at 0, with the 9 at index 2.
    const Case cases[] = {
        {"starts at the lowest org", " org 20h\n db 2\n org 10h\n db 1\n", -1, -1, 0x10,
         Bytes{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2}},
        {"code before any org starts at 0", " db 5\n", -1, -1, 0, Bytes{5}},
        {"fixed base and size", " org 2\n db 9\n", 0, 4, 0, Bytes{0xFF, 0xFF, 9, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        asm85::Options opt;
        opt.Base = c.Base;
        opt.Size = c.Size;
        auto r = assemble(c.Source, opt);
        ASSERT_TRUE(r.Ok()) << joined(r.Errors);
        EXPECT_EQ(r.Origin, c.Origin);
        EXPECT_EQ(r.Binary, c.Want);
    }
}

// With a base of 0 and a size of 4000h the last address in the output is 3FFFh. The first source
// only reserves space beyond it, the second puts a byte there.
TEST(Asm85, CodeOutsideAFixedSizeIsAnError) {
    asm85::Options opt;
    opt.Base = 0;
    opt.Size = 0x4000;
    opt.Fill = 0;
    // Reserved space beyond the ROM (work RAM) is fine; bytes there are not.
    auto ok = assemble(" org 4000h\nvar: ds 10\n org 0\n lxi h, var\n", opt);
    ASSERT_TRUE(ok.Ok()) << joined(ok.Errors);
    // The size is fixed, so the output is padded to its full length although the source gives only
    // three bytes.
    EXPECT_EQ(ok.Binary.size(), 0x4000u);
    // The lxi fills bytes 0 to 2, so index 3 is the first one that comes from Fill; without the
    // option set above, gaps are 0xFF.
    EXPECT_EQ(ok.Binary[3], 0x00);
    // The byte at 4000h is the first address past the end, so the limit is tested exactly.
    auto bad = assemble(" org 4000h\n db 1\n", opt);
    ASSERT_FALSE(bad.Ok());
    // Unlike the errors tied to a source line, this one has no file and line in front.
    EXPECT_EQ(bad.Errors[0], "code at 0x4000 lies outside the output (0x0000-0x3FFF)");
}

// Looks for fragments rather than comparing the whole listing, so headings and other columns may
// change. The two spaces after each address are part of what must match.
TEST(Asm85, ListingShowsAddressesBytesAndSymbols) {
    asm85::Options opt;
    opt.Listing = true;
    auto r = assemble(" org 100h\nstart: lxi sp, 5000h\n db 1,2,3,4,5\n", opt);
    ASSERT_TRUE(r.Ok()) << joined(r.Errors);
    // The lxi at 0100 shows its operand low byte first: 5000h appears as 00 50.
    EXPECT_NE(r.Listing.find("0100  31 00 50"), std::string::npos) << r.Listing;
    // The db starts at 0103, after the three-byte lxi. Four of its bytes fit on the first line, so
    // the fifth, at 0103 + 4 = 0107, gets a line of its own.
    EXPECT_NE(r.Listing.find("0107  05"), std::string::npos) << r.Listing;  // continuation line
    // The symbol table puts the address before the name, and the name is in upper case.
    EXPECT_NE(r.Listing.find("0100  START"), std::string::npos) << r.Listing;
}

#ifdef ASM85_EXE
// The program: exit status 1 and no output file (not even a stale one) on error.
TEST(Asm85, ProgramLeavesNoOutputOnError) {
    namespace fs = std::filesystem;
    // The directory has a fixed name, and create_directories accepts one that is already there.
    fs::path dir = fs::temp_directory_path() / "asm85_test_cli";
    fs::create_directories(dir);
    fs::path src = dir / "p.asm", out = dir / "p.bin";
    // Writes the text to the source file, runs the program on it and sends its error output to
    // err.txt. Each call reuses the same paths, so the second run finds the output of the first.
    auto run = [&](const std::string& text) {
        (void)testfs::WriteBytes(src, text);
        // The size and fill are fixed, so the length of a good output does not depend on how many
        // bytes the source gives.
        std::string cmd = std::string("\"") + ASM85_EXE + "\" -o \"" + out.string() + "\" --size 4 --fill 0 \"" +
                          src.string() + "\" 2>" + (dir / "err.txt").string();
        const int st = testproc::Shell(cmd);
        // Any failing status is folded into 1, so the checks below tell only success from failure.
        return st == 0 ? 0 : 1;
    };
    // This good run has to come first: it leaves the p.bin that the failing run must then remove.
    ASSERT_EQ(run(" db 1, 2\n"), 0);
    ASSERT_TRUE(fs::exists(out));
    // Two bytes from the db and two of fill make the four asked for with --size.
    EXPECT_EQ(fs::file_size(out), 4u);
    EXPECT_EQ(run(" db 1\n xyz\n"), 1);
    // Not writing a new file is not enough here, since the one from the first run was just shown
    // to exist.
    EXPECT_FALSE(fs::exists(out));
    const std::string err = testfs::ReadBytes(dir / "err.txt");
    const std::string line = err.substr(0, err.find('\n'));
    // Searches within the line because the program may print the path of the source in front of
    // the file name.
    EXPECT_NE(line.find("p.asm:2: unknown mnemonic 'XYZ'"), std::string::npos) << line;
    fs::remove_all(dir);
}
#endif

}  // namespace
