#include "board/state.h"

#include <limits>

#include "board/board.h"

namespace board {

namespace {

// Between frames the processor is never more than one instruction (at most
// 18 cycles) past the frame's start; a state claiming more would make the
// next frame run on for ages.
constexpr std::uint64_t maxOvershoot = 64;

// Every number of the sound section is finite in a real run; the limits
// below also bound the work of a frame, which a damaged state could
// otherwise make endless (an oscillator flipping a billion times a step, a
// noise clock a billion periods behind) or overflow.
constexpr double anyFinite = std::numeric_limits<double>::max();
// The board's timing capacitors lie between 1 nF and 1.5 uF (a margin
// above): a much smaller one would flip its oscillator without end.
constexpr double minCap = 1e-9, maxCap = 1e-5;
// Flips folded out of a note's list within one step: a few at the lowest
// rates; far more is a damaged count.
constexpr std::int64_t maxFolded = std::int64_t{1} << 40;

double real(StateReader& r) { return r.Real(r.F64(), -anyFinite, anyFinite, "a number is not finite"); }

void save(const Osc555& o, StateWriter& w) {
    w.F64(o.c);
    w.F64(o.v);
    w.Bool(o.high);
}

void load(Osc555& o, StateReader& r) {
    o.c = r.Real(r.F64(), minCap, maxCap, "a timing capacitor is out of range");
    o.v = real(r);
    o.high = r.Bool();
    o.kDt = -1;  // the cached factors follow from c and the step length
    o.kC = -1;
}

void save(const Note& n, StateWriter& w) {
    w.U8(n.data);
    w.U8(n.count);
    w.Bool(n.out);
    w.U32(static_cast<std::uint32_t>(n.nToggle));
    for (std::size_t i = 0; i < n.nToggle; i++) w.F64(n.toggle[i]);
    w.I64(n.foldN);
    w.F64(n.foldHigh);
    w.F64(n.foldP);
}

void load(Note& n, StateReader& r) {
    n.data = static_cast<std::uint8_t>(r.Range(r.U8(), 0, 15, "a note preset is out of range"));
    n.count = r.U8();
    n.out = r.Bool();
    n.nToggle = static_cast<std::size_t>(r.Range(r.U32(), 0, noteToggleMax, "too many note flips"));
    for (std::size_t i = 0; i < n.nToggle; i++) n.toggle[i] = real(r);
    n.foldN = r.Range(r.I64(), 0, maxFolded, "too many folded note flips");
    n.foldHigh = real(r);
    n.foldP = real(r);
}

template <std::size_t N>
void saveAll(const std::array<double, N>& a, StateWriter& w) {
    for (const double x : a) w.F64(x);
}

template <std::size_t N>
void loadAll(std::array<double, N>& a, StateReader& r) {
    for (double& x : a) x = real(r);
}

void save(const Melody& m, StateWriter& w) {
    w.I64(m.num);
    w.I64(m.ofs);
    w.F64(m.stepT);
    saveAll(m.freq, w);
    saveAll(m.vol, w);
    saveAll(m.phase, w);
    w.I64(m.shift);
}

void load(Melody& m, StateReader& r) {
    m.num = r.Range(r.I64(), 0, 3, "the tune number is out of range");
    m.ofs = r.Range(r.I64(), 0, tuneLength, "the tune row is out of range");
    m.stepT = real(r);
    loadAll(m.freq, r);
    loadAll(m.vol, r);
    loadAll(m.phase, r);
    m.shift = r.I64();
    if (m.shift != 0 && m.shift != 6) r.Fail("the melody bank is out of range");
    m.kDt = -1;
}

void save(const Sound& s, StateWriter& w) {
    w.U8(s.A);
    w.U8(s.B);
    w.U8(s.la);
    w.U8(s.lb);
    w.F64(s.rate);
    w.F64(s.pending);
    const std::span<const SoundEvent> ev = s.Events();
    w.U32(static_cast<std::uint32_t>(ev.size()));
    for (const SoundEvent& e : ev) {
        w.F64(e.t);
        w.U8(e.reg);
        w.U8(e.v);
    }
    w.U32(static_cast<std::uint32_t>(s.Available()));
    for (std::size_t i = s.outBegin; i < s.outEnd; i++) w.U32(std::bit_cast<std::uint32_t>(s.out[i]));
    w.F64(s.cv1);
    save(s.osc1, w);
    save(s.note1, w);
    w.F64(s.filt1);
    save(s.osc44, w);
    save(s.osc51, w);
    save(s.osc50, w);
    w.F64(s.c22);
    save(s.note2, w);
    w.F64(s.c24);
    w.F64(s.c25);
    w.F64(s.noiseClk);
    w.U32(s.lfsr);
    w.Bool(s.noiseBit);
    w.F64(s.slowPhase);
    w.Bool(s.slowBit);
    w.F64(s.slowSmooth);
    saveAll(s.cap, w);
    w.F64(s.hp);
    w.F64(s.hpX);
    save(s.mel, w);
    w.F64(s.acc);
    w.I64(s.accN);
}

void load(Sound& s, StateReader& r) {
    s.A = r.U8();
    s.B = r.U8();
    s.la = r.U8();
    s.lb = r.U8();
    s.rate = r.Real(r.F64(), 0, SoundRateMax, "the sound rate is out of range");
    s.pending = r.Real(r.F64(), 0, 1, "the sound's carried fraction is out of range");
    s.nEvents = static_cast<std::size_t>(r.Range(r.U32(), 0, SoundEventMax, "too many queued sound writes"));
    for (std::size_t i = 0; i < s.nEvents; i++) {
        s.events[i].t = real(r);
        s.events[i].reg = r.U8();
        s.events[i].v = r.U8();
    }
    s.outBegin = 0;
    s.outEnd = static_cast<std::size_t>(r.Range(r.U32(), 0, SoundOutMax, "too many waiting samples"));
    for (std::size_t i = 0; i < s.outEnd; i++) s.out[i] = std::bit_cast<float>(r.U32());
    s.cv1 = real(r);
    load(s.osc1, r);
    load(s.note1, r);
    s.filt1 = real(r);
    load(s.osc44, r);
    load(s.osc51, r);
    load(s.osc50, r);
    s.c22 = real(r);
    load(s.note2, r);
    // The envelopes run 0..1 and the noise clock's phase stays below one
    // period between steps: they set how often the noise shifts in a step.
    s.c24 = r.Real(r.F64(), 0, 1, "the noise envelope is out of range");
    s.c25 = r.Real(r.F64(), 0, 1, "the second envelope is out of range");
    s.noiseClk = r.Real(r.F64(), 0, 1, "the noise clock is out of range");
    s.lfsr = static_cast<std::uint32_t>(r.Range(r.U32(), 0, 0x3FFFF, "the noise register is out of range"));
    s.noiseBit = r.Bool();
    s.slowPhase = real(r);
    s.slowBit = r.Bool();
    s.slowSmooth = real(r);
    loadAll(s.cap, r);
    s.hp = real(r);
    s.hpX = real(r);
    load(s.mel, r);
    s.acc = real(r);
    s.accN = r.Range(r.I64(), 0, 3, "the sample accumulator is out of range");
    s.kH = -1;
}

}  // namespace

void SaveState(const Board& b, StateWriter& w) {
    const i8085::CPU& c = b.CPU;
    for (const std::uint8_t v : {c.A, c.F, c.B, c.C, c.D, c.E, c.H, c.L}) w.U8(v);
    w.U16(c.SP);
    w.U16(c.PC);
    w.Bool(c.IE);
    w.U8(c.IM);
    w.Bool(c.Halted);
    w.U64(c.Cycles);
    w.Bool(c.I8080);
    for (const auto& page : b.VRAM) w.Bytes(page);
    w.U8(b.Page);
    w.U8(b.In0);
    w.U8(b.DSW0);
    w.U8(b.PalBank);
    w.U8(b.Scroll);
    w.I64(b.line);
    w.U64(b.Frames);
    w.U64(b.FrameStart);
    save(b.Snd, w);
}

bool LoadState(Board& b, StateReader& r) {
    Board n = b;  // read into a copy: a failure leaves b alone
    i8085::CPU& c = n.CPU;
    for (std::uint8_t* v : {&c.A, &c.F, &c.B, &c.C, &c.D, &c.E, &c.H, &c.L}) *v = r.U8();
    c.SP = r.U16();
    c.PC = r.U16();
    c.IE = r.Bool();
    c.IM = static_cast<std::uint8_t>(r.Range(r.U8(), 0, 7, "the interrupt masks are out of range"));
    c.Halted = r.Bool();
    c.Cycles = r.U64();
    c.I8080 = r.Bool();
    for (auto& page : n.VRAM) r.Bytes(page);
    n.Page = static_cast<std::uint8_t>(r.Range(r.U8(), 0, 1, "the video page is out of range"));
    n.In0 = r.U8();
    n.DSW0 = r.U8();
    n.PalBank = static_cast<std::uint8_t>(r.Range(r.U8(), 0, 1, "the palette bank is out of range"));
    n.Scroll = r.U8();
    n.line = r.Range(r.I64(), 0, Lines - 1, "the scan line is out of range");
    n.Frames = r.U64();
    n.FrameStart = r.U64();
    if (r.Ok() && (c.Cycles < n.FrameStart || c.Cycles - n.FrameStart >= maxOvershoot)) r.Fail("the frame timing is inconsistent");
    load(n.Snd, r);
    if (!r.Ok()) return false;
    b = n;
    return true;
}

}  // namespace board
