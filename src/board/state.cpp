#include "board/state.h"

#include "board/board.h"

namespace board {

void SaveState(const Board& b, StateWriter& w) { Walk(w, b); }

bool LoadState(Board& b, StateReader& r) {
    Board n = b;  // read into a copy: a failure leaves b alone
    Walk(r, n);
    if (!r.Ok()) return false;
    b = n;
    return true;
}

}  // namespace board
