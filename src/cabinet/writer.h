#pragma once
// The files the cabinet writes while it runs (statistics, settings, save
// states, screenshots) are written on a thread of their own: a save is an
// fsync or two, tens of milliseconds on a slow disk, and a tick that waits
// for one is a dropped frame and a gap in the sound. The tick hands over a
// job holding a copy of what to write and returns; the writer runs the jobs
// in the order they came, each replacing its file safely as before; what a
// job found out comes back to the tick thread through Poll.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "files/files.h"

namespace cabinet {

class Writer {
public:
    // A job: runs on the writer's thread, touching only what it holds.
    using Job = std::function<files::FileResult()>;
    // What to do with a job's result, on the thread that calls Poll.
    using Done = std::function<void(const files::FileResult&)>;

    Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // Finishes every job handed over (nothing is dropped), then stops.
    ~Writer();

    // Hands a job over and returns at once.
    void Post(Job job, Done done = {});
    // Delivers the results of the jobs finished since the last call.
    void Poll();
    // Waits until every job handed over so far has run, then delivers
    // their results.
    void Wait();

private:
    void run();

    struct entry {
        Job J;
        Done D;
        files::FileResult R;
    };
    std::mutex mu;
    std::condition_variable wake, idle;
    std::deque<entry> todo, done;
    // The thread's flags: the page's writer (writer_page.cpp) has no thread
    // and leaves them alone.
    [[maybe_unused]] bool busy = false;
    [[maybe_unused]] bool stop = false;
    std::thread worker;  // last: started once everything above exists
};

}  // namespace cabinet
