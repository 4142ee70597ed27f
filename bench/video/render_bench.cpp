// One draw of each view, from random video RAM to the finished canvas.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include "board/board.h"
#include "board/gfx.h"
#include "video/video.h"

namespace {

struct scene {
    std::unique_ptr<assets::ROMs> roms = std::make_unique<assets::ROMs>();
    board::Board b{*roms};
    board::Gfx g;
    video::Image raw = video::NewImage(256, 208);
    video::Image up = video::NewImage(208, 256);
    video::Image hud = video::NewImage(208, 256);
    video::Image land = video::NewImage(426, 240);

    scene() {
        std::mt19937 rng(1);
        for (auto& byte : roms->BG) byte = static_cast<std::uint8_t>(rng());
        for (auto& byte : roms->FG) byte = static_cast<std::uint8_t>(rng());
        for (auto& byte : roms->PROM) byte = static_cast<std::uint8_t>(rng());
        g = board::NewGfx(roms->BG, roms->FG, roms->PROM);
        for (auto& page : b.VRAM)
            for (auto& byte : page) byte = static_cast<std::uint8_t>(rng());
        b.Scroll = 93;
        b.PalBank = 1;
    }
};

void BM_ClassicDraw(benchmark::State& state) {
    auto s = std::make_unique<scene>();
    for (auto _ : state) {
        s->b.Render(s->g, s->raw);
        board::Rotate(s->raw, s->up);
        benchmark::DoNotOptimize(s->up.Pix.data());
    }
}
BENCHMARK(BM_ClassicDraw)->Unit(benchmark::kMicrosecond);

void BM_LandscapeDraw(benchmark::State& state) {
    auto s = std::make_unique<scene>();
    for (auto _ : state) {
        s->b.RenderField(s->g, s->raw);
        board::Rotate(s->raw, s->up);
        s->b.RenderHUD(s->g, s->raw);
        board::Rotate(s->raw, s->hud);
        video::Landscape(s->land, s->up, s->hud);
        benchmark::DoNotOptimize(s->land.Pix.data());
    }
}
BENCHMARK(BM_LandscapeDraw)->Unit(benchmark::kMicrosecond);

// The game's part of a landscape frame drawn straight from video RAM, turned
// as it goes: the field and the score regions, as a landscape tick draws
// them (the panels' text is drawn only when it changes).
void BM_RenderLandscape(benchmark::State& state) {
    auto s = std::make_unique<scene>();
    for (auto _ : state) {
        board::RenderLandscape(s->b, s->g, s->land);
        benchmark::DoNotOptimize(s->land.Pix.data());
    }
}
BENCHMARK(BM_RenderLandscape)->Unit(benchmark::kMicrosecond);

// What a landscape tick draws when the panels changed: their background and
// dividers as well (the text is measured in the cabinet's benchmark).
void BM_RenderLandscapeAndPanels(benchmark::State& state) {
    auto s = std::make_unique<scene>();
    for (auto _ : state) {
        video::Panels(s->land);
        board::RenderLandscape(s->b, s->g, s->land);
        benchmark::DoNotOptimize(s->land.Pix.data());
    }
}
BENCHMARK(BM_RenderLandscapeAndPanels)->Unit(benchmark::kMicrosecond);

// The pieces on their own, to see where a draw's time goes.
void BM_Render(benchmark::State& state) {
    auto s = std::make_unique<scene>();
    for (auto _ : state) {
        s->b.Render(s->g, s->raw);
        benchmark::DoNotOptimize(s->raw.Pix.data());
    }
}
BENCHMARK(BM_Render)->Unit(benchmark::kMicrosecond);

void BM_Rotate(benchmark::State& state) {
    auto s = std::make_unique<scene>();
    s->b.Render(s->g, s->raw);
    for (auto _ : state) {
        board::Rotate(s->raw, s->up);
        benchmark::DoNotOptimize(s->up.Pix.data());
    }
}
BENCHMARK(BM_Rotate)->Unit(benchmark::kMicrosecond);

void BM_Landscape(benchmark::State& state) {
    auto s = std::make_unique<scene>();
    for (auto _ : state) {
        video::Landscape(s->land, s->up, s->hud);
        benchmark::DoNotOptimize(s->land.Pix.data());
    }
}
BENCHMARK(BM_Landscape)->Unit(benchmark::kMicrosecond);

}  // namespace
