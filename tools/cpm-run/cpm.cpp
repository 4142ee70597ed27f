#include "cpm.h"

#include "support/flat_bus.h"

#include <algorithm>
#include <fstream>
#include <memory>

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

LoadResult ReadProgram(const std::string& path) {
    LoadResult r;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        r.Error = LoadError::Unreadable;
        r.Message = "cannot open " + path;
        return r;
    }
    // One byte more than fits tells a program that is too large. read() turns
    // a failing file (a directory, say) into badbit instead of an exception.
    r.Program.resize(MaxProgram + 1);
    f.read(reinterpret_cast<char*>(r.Program.data()), static_cast<std::streamsize>(r.Program.size()));
    if (f.bad()) {
        r.Error = LoadError::Unreadable;
        r.Message = "cannot read " + path;
        r.Program.clear();
        return r;
    }
    r.Program.resize(static_cast<std::size_t>(f.gcount()));
    if (r.Program.size() > MaxProgram) {
        r.Error = LoadError::TooLarge;
        r.Message = path + " is larger than the " + std::to_string(MaxProgram) + " bytes that fit in memory";
        r.Program.clear();
    }
    return r;
}

}  // namespace cpm
