// The processor under the CP/M harness: the third-party 8080 exercisers, and
// the harness itself with small programs of our own.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cpm.h"
#include "support/file_bytes.h"

namespace {

using u8 = std::uint8_t;

// Missing exercisers skip the test locally but fail it in CI, where they
// must be present.
bool inCI() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

struct ExerciserCase {
    const char* File;
    const char* Expect;  // printed on success
};

constexpr ExerciserCase exercisers[] = {
    {"TST8080.COM", "CPU IS OPERATIONAL"},
    {"8080PRE.COM", "8080 Preliminary tests complete"},
    {"CPUTEST.COM", "CPU TESTS OK"},
};

void PrintTo(const ExerciserCase& c, std::ostream* os) { *os << c.File; }

class Exerciser : public testing::TestWithParam<ExerciserCase> {};

TEST_P(Exerciser, PassesIn8080Mode) {
    const ExerciserCase& c = GetParam();
    const std::filesystem::path path = (std::filesystem::path(QUELBAR_CPU_TESTS_DIR) / c.File).lexically_normal();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // The exercisers are third-party programs kept outside the
        // repository: say where they were looked for and what is not there.
        const std::filesystem::path dir = path.parent_path();
        const std::string why =
            std::filesystem::is_directory(dir, ec)
                ? "the processor exerciser " + std::string(c.File) + " is not in " + dir.string()
                : "the processor exercisers (TST8080.COM, 8080PRE.COM, CPUTEST.COM) live outside the repository, "
                  "in " + dir.string() + ", which does not exist";
        if (inCI()) FAIL() << why;
        GTEST_SKIP() << why << " (configure with -DQUELBAR_CPU_TESTS_DIR=<folder> to look elsewhere)";
    }
    const cpm::ProgramLoad f = cpm::ReadProgram(path.string());
    ASSERT_EQ(f.Error, cpm::LoadError::None) << f.Message;

    cpm::Options opt;
    opt.I8080 = true;
    opt.MaxCycles = 4'000'000'000;  // the longest needs about 240 million
    const cpm::RunResult r = cpm::Run(f.Program, opt);
    EXPECT_EQ(r.Reason, cpm::Stop::Exited) << "stopped at PC " << r.PC;
    EXPECT_NE(r.Output.find(c.Expect), std::string::npos) << r.Output;
    // The failure reports of all three contain one of these.
    EXPECT_EQ(r.Output.find("FAIL"), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("ERROR"), std::string::npos) << r.Output;
}

INSTANTIATE_TEST_SUITE_P(Programs, Exerciser, testing::ValuesIn(exercisers),
                         [](const testing::TestParamInfo<ExerciserCase>& i) {
                             std::string n;
                             for (const char* p = i.param.File; *p && *p != '.'; p++)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return "P" + n;
                         });

struct HarnessCase {
    const char* Name;
    std::array<u8, 16> Program{};  // loaded at 0x100; the zero tail is NOPs
    std::uint64_t MaxCycles = 100000;
    cpm::Stop Reason = cpm::Stop::Exited;
    const char* Output = "";
    std::uint16_t PC = 0;  // where it stopped
};

constexpr HarnessCase harnessCases[] = {
    {"prints a character",
     {0x0E, 0x02,        // MVI C,2
      0x1E, 0x41,        // MVI E,'A'
      0xCD, 0x05, 0x00,  // CALL 5
      0xC3, 0x00, 0x00}, // JMP 0
     100000, cpm::Stop::Exited, "A", 0x0000},
    {"prints a string up to $",
     {0x11, 0x0B, 0x01,  // LXI D,msg
      0x0E, 0x09,        // MVI C,9
      0xCD, 0x05, 0x00,  // CALL 5
      0xC3, 0x00, 0x00,  // JMP 0
      'H', 'i', '$', 'x'},  // msg
     100000, cpm::Stop::Exited, "Hi", 0x0000},
    {"other calls just return",
     {0x0E, 0x0B,        // MVI C,11
      0xCD, 0x05, 0x00,  // CALL 5
      0x0E, 0x02,        // MVI C,2
      0x1E, 0x7A,        // MVI E,'z'
      0xCD, 0x05, 0x00,  // CALL 5
      0xC7},             // RST 0
     100000, cpm::Stop::Exited, "z", 0x0000},
    {"a halt ends the run", {0x00, 0x76}, 100000, cpm::Stop::Halted, "", 0x0102},
    {"an endless loop runs out of cycles", {0xC3, 0x00, 0x01}, 1000, cpm::Stop::CycleLimit, "", 0x0100},
};

TEST(Harness, RunsSmallPrograms) {
    for (const HarnessCase& c : harnessCases) {
        SCOPED_TRACE(c.Name);
        cpm::Options opt;
        opt.MaxCycles = c.MaxCycles;
        std::string echoed;
        opt.Echo = [&](char ch) { echoed += ch; };
        const cpm::RunResult r = cpm::Run(c.Program, opt);
        EXPECT_EQ(r.Reason, c.Reason);
        EXPECT_EQ(r.Output, c.Output);
        EXPECT_EQ(echoed, c.Output);
        EXPECT_EQ(r.PC, c.PC);
        if (c.Reason == cpm::Stop::CycleLimit) {
            EXPECT_GE(r.Cycles, c.MaxCycles);
        }
    }
}

TEST(Harness, RejectsAProgramThatDoesNotFit) {
    const std::vector<u8> big(cpm::MaxProgram + 1, 0x00);
    EXPECT_EQ(cpm::Run(big).Reason, cpm::Stop::TooLarge);
    const std::vector<u8> fits(cpm::MaxProgram, 0x00);  // NOPs up to the top, then a RET at BDOSTop
    cpm::Options opt;
    opt.MaxCycles = 1'000'000;
    EXPECT_NE(cpm::Run(fits, opt).Reason, cpm::Stop::TooLarge);
}

TEST(Harness, ReadProgramReportsUnreadableFiles) {
    const std::filesystem::path dir = testing::TempDir();
    struct Case {
        const char* Name;
        std::filesystem::path Path;
        cpm::LoadError Want;
    };
    const std::filesystem::path big = dir / "i8085_cpm_test_big.com";
    ASSERT_TRUE(testfs::WriteBytes(big, std::string(cpm::MaxProgram + 1, '\0')));
    const Case cases[] = {
        {"missing file", dir / "i8085_cpm_test_missing.com", cpm::LoadError::Unreadable},
        {"a directory", dir, cpm::LoadError::Unreadable},
        {"too large", big, cpm::LoadError::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const cpm::ProgramLoad r = cpm::ReadProgram(c.Path.string());
        EXPECT_EQ(r.Error, c.Want);
        EXPECT_FALSE(r.Message.empty());
        EXPECT_TRUE(r.Program.empty());
    }
    std::filesystem::remove(big);
}

}  // namespace
