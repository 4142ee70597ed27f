#include "cabinet/writer.h"

#include <utility>

namespace cabinet {

Writer::Writer() : worker([this] { run(); }) {}

Writer::~Writer() {
    {
        std::lock_guard<std::mutex> lk(mu);
        // Set under the lock, or the worker could miss the wake between its check and its sleep.
        stop = true;
    }
    wake.notify_one();
    worker.join();
}

void Writer::Post(Job job, Done d) {
    {
        std::lock_guard<std::mutex> lk(mu);
        todo.push_back({std::move(job), std::move(d), {}});
    }
    wake.notify_one();
}

void Writer::run() {
    std::unique_lock<std::mutex> lk(mu);
    for (;;) {
        wake.wait(lk, [this] { return stop || !todo.empty(); });
        if (todo.empty()) return;  // stopping, and nothing left to write
        entry e = std::move(todo.front());
        todo.pop_front();
        busy = true;
        lk.unlock();
        e.R = e.J();
        // Frees what the job held here, outside the lock, not later in Poll.
        e.J = nullptr;
        lk.lock();
        busy = false;
        if (e.D) done.push_back(std::move(e));
        if (todo.empty()) idle.notify_all();
    }
}

void Writer::Poll() {
    std::deque<entry> ready;
    {
        std::lock_guard<std::mutex> lk(mu);
        ready.swap(done);
    }
    for (entry& e : ready) e.D(e.R);
}

void Writer::Wait() {
    {
        std::unique_lock<std::mutex> lk(mu);
        idle.wait(lk, [this] { return todo.empty() && !busy; });
    }
    Poll();
}

}  // namespace cabinet
