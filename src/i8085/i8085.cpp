/*
 * Resets the processor, and steps it over Bus, which must be set before Step.
 */
#include "i8085/i8085.h"

namespace i8085 {

void CPU::Reset() {
    PC = 0;
    IE = false;
    IM = 0x07;
    Halted = false;
}

int CPU::Step() { return StepOn(*Bus); }

}  // namespace i8085
