// The writer in the browser build, which has no threads (they would need
// the page served cross-origin isolated): a job runs when it is handed
// over, on the tick's thread; its files are in the page's memory, so that
// costs the tick next to nothing. Its result still comes back through Poll,
// in order, as from the writer's thread.
#include "cabinet/writer.h"

#include <utility>

namespace cabinet {

Writer::Writer() = default;

Writer::~Writer() = default;

void Writer::Post(Job job, Done d) {
    entry e{std::move(job), std::move(d), {}};
    e.R = e.J();
    e.J = nullptr;
    if (e.D) done.push_back(std::move(e));
}

void Writer::run() {}

void Writer::Poll() {
    std::deque<entry> ready;
    ready.swap(done);
    for (entry& e : ready) e.D(e.R);
}

void Writer::Wait() { Poll(); }

}  // namespace cabinet
