#pragma once
// A cabinet on the test set (romset.h) that a test wrote as dir/set.zip,
// keeping its files in dir/config.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "cabinet/cabinet.h"

namespace testrom {

inline std::unique_ptr<cabinet::Cabinet> Cabinet(const std::filesystem::path& dir, cabinet::Options o = {}) {
    o.Paths = {(dir / "set.zip").string()};
    o.ConfigDir = (dir / "config").string();
    auto r = cabinet::New(o, nullptr);
    EXPECT_TRUE(r.Cab) << r.Error;
    return std::move(r.Cab);
}

}  // namespace testrom
