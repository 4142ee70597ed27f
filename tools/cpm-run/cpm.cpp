#include "cpm.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "files/files.h"
#include "support/flat_bus.h"

namespace cpm {

namespace {

// The processor tests' own flat memory: ports read 0xFF, writes to them are dropped.
using Memory = testbus::FlatBus;

constexpr std::uint16_t bdosEntry = 0x0005;

// Serves the console calls; every other function is accepted and ignored.
void bdos(Memory& m, i8085::CPU& cpu, RunResult& r, const Options& opt) {
    auto put = [&](char ch) {
        r.Output.push_back(ch);
        if (opt.Echo) opt.Echo(ch);
    };
    if (cpu.C == 2) {
        put(static_cast<char>(cpu.E));
    } else if (cpu.C == 9) {
        // Bounded so that a string without '$' cannot loop for ever.
        std::uint16_t a = cpu.DE();
        for (int n = 0; n < 65536 && m.Mem[a] != '$'; n++, a++) put(static_cast<char>(m.Mem[a]));
    }
    // Return as RET would.
    cpu.PC = static_cast<std::uint16_t>(m.Mem[cpu.SP] | m.Mem[static_cast<std::uint16_t>(cpu.SP + 1)] << 8);
    cpu.SP = static_cast<std::uint16_t>(cpu.SP + 2);
}

}  // namespace

RunResult Run(std::span<const std::uint8_t> program, const Options& opt) {
    RunResult r;
    if (program.size() > MaxProgram) {
        r.Reason = Stop::TooLarge;
        return r;
    }
    // 64 KB is too much for some platforms' default stacks.
    auto mem = std::make_unique<Memory>();
    std::copy(program.begin(), program.end(), mem->Mem.begin() + LoadAddress);
    // The BDOS entry: a jump whose target word is the top of the program area.
    mem->Mem[bdosEntry] = 0xC3;  // JMP BDOSTop
    mem->Mem[bdosEntry + 1] = BDOSTop & 0xFF;
    mem->Mem[bdosEntry + 2] = BDOSTop >> 8;
    mem->Mem[BDOSTop] = 0xC9;  // RET, should anything jump there directly

    i8085::CPU cpu;
    cpu.Bus = mem.get();
    cpu.I8080 = opt.I8080;
    cpu.Reset();
    cpu.PC = LoadAddress;
    cpu.SP = BDOSTop;
    const std::uint64_t limit = opt.MaxCycles ? opt.MaxCycles : UINT64_MAX;

    for (;;) {
        if (cpu.PC <= bdosEntry) [[unlikely]] {
            if (cpu.PC == 0) {
                r.Reason = Stop::Exited;
                break;
            }
            if (cpu.PC == bdosEntry) {
                bdos(*mem, cpu, r, opt);
                continue;
            }
        }
        if (cpu.Cycles >= limit) [[unlikely]] {
            r.Reason = Stop::CycleLimit;
            break;
        }
        cpu.StepOn(*mem);
        r.Instructions++;
        if (cpu.Halted) [[unlikely]] {
            r.Reason = Stop::Halted;
            break;
        }
    }
    r.Cycles = cpu.Cycles;
    r.PC = cpu.PC;
    return r;
}

ProgramLoad ReadProgram(const std::string& path) {
    ProgramLoad r;
    const files::ReadResult f = files::ReadFileLimited(std::filesystem::path(path), MaxProgram);
    switch (f.Error) {
    case files::FileError::None: r.Program.assign(f.Text.begin(), f.Text.end()); break;
    case files::FileError::TooLarge:
        r.Error = LoadError::TooLarge;
        r.Message = path + " is larger than the " + std::to_string(MaxProgram) + " bytes that fit in memory";
        break;
    case files::FileError::Open:
        r.Error = LoadError::Unreadable;
        r.Message = "cannot open " + path;
        break;
    default:
        r.Error = LoadError::Unreadable;
        r.Message = "cannot read " + path;
        break;
    }
    return r;
}

}  // namespace cpm
