// The background writer: the tick hands files over and never waits for the
// disk; jobs run in order, results come back on the tick's thread, and
// nothing handed over is lost when the cabinet closes.
#include "cabinet/writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/inside.h"
#include "cabinet/shot.h"
#include "cabinet/headless.h"
#include "cabinet/on_test_set.h"
#include "cabinet/romset.h"
#include "support/faulty_files.h"

namespace {

TEST(Writer, JobsRunInOrderAndResultsComeBackOnPoll) {
    std::vector<int> ran, seen;
    std::mutex mu;
    const std::thread::id here = std::this_thread::get_id();
    bool elsewhere = true;
    {
        cabinet::Writer w;
        for (int i = 0; i < 20; i++) {
            w.Post(
                [&, i] {
                    std::lock_guard<std::mutex> lk(mu);
                    ran.push_back(i);
                    elsewhere = elsewhere && std::this_thread::get_id() != here;
                    return files::FileResult{i % 2 ? files::FileError::Write : files::FileError::None, i};
                },
                [&, i](const files::FileResult& r) {
                    EXPECT_EQ(std::this_thread::get_id(), here);
                    EXPECT_EQ(r.Ok(), i % 2 == 0);
                    seen.push_back(r.Code);
                });
        }
        w.Wait();
        EXPECT_EQ(seen.size(), 20u);
        for (int i = 0; i < 20; i++) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
        // Handed over last, never waited for: the writer still runs it.
        w.Post([&] {
            std::lock_guard<std::mutex> lk(mu);
            ran.push_back(99);
            return files::FileResult{};
        });
    }
    ASSERT_EQ(ran.size(), 21u);
    for (int i = 0; i < 20; i++) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(ran.back(), 99);
    EXPECT_TRUE(elsewhere);
}

// Destroyed from another thread while a job runs and more wait behind it:
// the stop request reaches the writer's thread in the middle of its work,
// and every job handed over still runs before the thread ends.
TEST(Writer, DestroyedWithJobsQueuedRunsThemAll) {
    std::mutex mu;
    std::condition_variable cv;
    bool started = false, open = false;
    std::atomic<int> ran{0};
    auto w = std::make_unique<cabinet::Writer>();
    w->Post([&] {
        std::unique_lock<std::mutex> lk(mu);
        started = true;
        cv.notify_all();
        cv.wait(lk, [&] { return open; });
        ran++;
        return files::FileResult{};
    });
    for (int i = 0; i < 5; i++) {
        w->Post([&] {
            ran++;
            return files::FileResult{};
        });
    }
    {
        std::unique_lock<std::mutex> lk(mu);
        cv.wait(lk, [&] { return started; });
    }
    std::thread destroying([&] { w.reset(); });
    // Time for the destruction to ask the writer to stop while the first
    // job still holds it; the outcome must not depend on whether it has.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lk(mu);
        open = true;
    }
    cv.notify_all();
    destroying.join();
    EXPECT_EQ(ran, 6);
}

// A disk that does not answer until the test lets it.
class StuckDisk final : public files::FileSystem {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lk(mu);
            open = true;
        }
        cv.notify_all();
    }
    bool Waiting() {
        std::lock_guard<std::mutex> lk(mu);
        return waiting > 0;
    }
    files::SysResult OpenRead(const std::filesystem::path& p) override { return sys().OpenRead(p); }
    files::SysResult CreateNew(const std::filesystem::path& p) override { return sys().CreateNew(p); }
    files::SysResult Create(const std::filesystem::path& p) override { return sys().Create(p); }
    files::SysResult Read(Handle h, char* b, std::size_t n) override { return sys().Read(h, b, n); }
    files::SysResult ReadAt(Handle h, std::int64_t at, char* b, std::size_t n) override { return sys().ReadAt(h, at, b, n); }
    files::SysResult Size(Handle h) override { return sys().Size(h); }
    files::SysResult Write(Handle h, const char* b, std::size_t n) override {
        std::unique_lock<std::mutex> lk(mu);
        waiting++;
        cv.wait(lk, [this] { return open; });
        waiting--;
        return sys().Write(h, b, n);
    }
    files::SysResult WriteAt(Handle h, std::int64_t at, const char* b, std::size_t n) override {
        return sys().WriteAt(h, at, b, n);
    }
    files::SysResult Sync(Handle h) override { return sys().Sync(h); }
    files::SysResult Close(Handle h) override { return sys().Close(h); }
    files::SysResult Replace(const std::filesystem::path& a, const std::filesystem::path& b) override {
        return sys().Replace(a, b);
    }
    files::SysResult SyncDir(const std::filesystem::path& d) override { return sys().SyncDir(d); }
    files::SysResult Remove(const std::filesystem::path& p) override { return sys().Remove(p); }
    files::SysResult Lock(const std::filesystem::path& p) override { return sys().Lock(p); }

private:
    static files::FileSystem& sys() { return files::SystemFiles(); }
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    int waiting = 0;
};

class WriterCabinet : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(testrom::write(dir.Path() / "set.zip", &why)) << why;
    }
    std::unique_ptr<cabinet::Cabinet> make(files::FileSystem& fs) {
        cabinet::Options o;
        o.Files = &fs;
        return testrom::Cabinet(dir.Path(), std::move(o));
    }
    testzip::TempDir dir;
    cabinet::HeadlessWindow win;
};

// The statistics' periodic save and a settings save happen while the disk
// hangs; the ticks go on regardless, and the files arrive once it answers.
TEST_F(WriterCabinet, TicksDoNotWaitForTheDisk) {
    StuckDisk disk;
    auto c = make(disk);
    testrom::Shot(*c, win);  // two ticks
    cabinet::Input in;
    for (int t = 2; t < cabinet::statsSaveTicks; t++) c->Update(in, win);
    in.Pressed[static_cast<std::size_t>(cabinet::Key::L)] = true;  // a view toggle saves the settings
    c->Update(in, win);
    in.Pressed = {};
    for (int t = 0; t < 100; t++) c->Update(in, win);  // ticks run on while the write hangs
    EXPECT_EQ(c->Now().Frames, cabinet::statsSaveTicks + 101);
    while (!disk.Waiting()) std::this_thread::yield();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "config" / "stats.json"));
    disk.Open();
    c->Flush();
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "config" / "stats.json"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "config" / "settings.json"));
    EXPECT_FALSE(c->Stats().Dirty);
}

// A failed save in the background leaves the statistics unsaved, and the
// next save writes them.
TEST_F(WriterCabinet, AFailedSaveIsTriedAgain) {
    testfs::FaultyFiles disk;
    disk.Fail = testfs::Call::Sync;
    auto c = make(disk);
    testrom::Shot(*c, win);
    c->Save();
    c->Flush();
    EXPECT_TRUE(c->Stats().Dirty);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "config" / "stats.json"));
    disk.Fail = testfs::Call::None;
    c->Save();
    c->Flush();
    EXPECT_FALSE(c->Stats().Dirty);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "config" / "stats.json"));
}

}  // namespace
