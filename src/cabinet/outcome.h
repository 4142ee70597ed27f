#pragma once
// The answer of a call that can fail where all a caller does with the
// failure is show it to the player or pass it on: Ok, or a sentence saying
// why not. Calls whose callers act on the kind of failure answer with a code
// instead (assets::LoadError, files::FileError); calls that also hand back a
// value carry it beside the same Error (NewResult, ScriptResult, AudioOpened).
#include <string>

namespace cabinet {

struct [[nodiscard]] Outcome {
    std::string Error;  // a sentence for the player, e.g. "cannot write x.rec: disk full"
    bool Ok() const { return Error.empty(); }
};

}  // namespace cabinet
