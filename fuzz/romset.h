#pragma once
// The tests' small ROM set (tests/cabinet/romset.h) as an archive in an
// unnamed scratch file, for the targets that need a whole cabinet: states
// name the set they belong to, so the seeds are made on this same set.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cabinet/cabinet.h"
#include "cabinet/romset.h"
#include "tempfile.h"

namespace fuzzio {

// The archive's path, written on first use.
inline const std::string& RomSetPath() {
    static const ScratchFile file;
    static const bool written = [] {
        std::string why;
        if (!testrom::write(file.Path(), &why)) {
            std::fprintf(stderr, "cannot write the ROM set: %s\n", why.c_str());
            std::abort();
        }
        return true;
    }();
    (void)written;
    return file.Path();
}

// A cabinet on the set that reads and writes no file of its own.
inline std::unique_ptr<cabinet::Cabinet> NewCabinet() {
    cabinet::Options opt;
    opt.Paths = {RomSetPath()};
    opt.KeepFiles = false;
    auto made = cabinet::New(opt, nullptr);
    if (!made.Cab) {
        std::fprintf(stderr, "cannot build the cabinet: %s\n", made.Error.c_str());
        std::abort();
    }
    return std::move(made.Cab);
}

}  // namespace fuzzio
