#pragma once
// A fresh directory for each test, removed afterwards, with the few helpers
// the file tests look into it with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/file_bytes.h"

namespace testfs {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("quelbar_") + info->test_suite_name() + "_" + info->name() + "_" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // A test may have taken the write permission away.
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }

    static void write(const std::filesystem::path& p, const std::string& text) { (void)WriteBytes(p, text); }
    static std::string read(const std::filesystem::path& p) { return ReadBytes(p); }
    // The names in dir, sorted, to see what a save left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    std::filesystem::path dir;
};

}  // namespace testfs
