#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "cabinet/settings.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / (std::string("quelbar_settings_") + info->name() + "_" +
                                           std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream f(p, std::ios::binary);
        f << text;
    }
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
};

struct loadCase {
    const char* Name;
    const char* Text;
    cabinet::Settings Want;
};

const loadCase loadCases[] = {
    {"all three members", R"({"View": 1, "Plus": false, "DSW0": 97})", {1, false, 97}},
    {"View 7 is out of range", R"({"View": 7})", {0, true, std::nullopt}},
    {"View -1 is out of range", R"({"View": -1, "Plus": false})", {0, false, std::nullopt}},
    {"lower-case keys", R"({"view": 1, "plus": false, "dsw0": 3})", {1, false, 3}},
    {"the exact key wins", R"({"view": 0, "View": 1, "plus": true, "Plus": false})", {1, false, std::nullopt}},
    {"only DSW0", R"({"DSW0": 97})", {0, true, 97}},
    {"DSW0 null stays absent", R"({"View": 1, "DSW0": null})", {1, true, std::nullopt}},
    {"DSW0 beyond a byte is kept for the cabinet to cut", R"({"DSW0": 300})", {0, true, 300}},
    {"wrong types are skipped one by one", R"({"View": "1", "Plus": 0, "DSW0": "97"})", {0, true, std::nullopt}},
    {"a fraction is not an integer", R"({"View": 1.0, "DSW0": 96.5, "Plus": false})", {0, false, std::nullopt}},
    {"unknown keys are ignored", R"({"Volume": 3, "View": 1})", {1, true, std::nullopt}},
    {"not JSON", R"({"View": 1)", {}},
    {"an empty file", "", {}},
    {"a JSON array", R"([{"View": 1}])", {}},
    {"a JSON string", R"("View")", {}},
};

TEST_F(SettingsTest, LoadTakesWhatItCan) {
    for (const loadCase& c : loadCases) {
        SCOPED_TRACE(c.Name);
        const fs::path p = dir / "settings.json";
        write(p, c.Text);
        EXPECT_EQ(cabinet::loadSettings(p), c.Want);
    }
}

TEST_F(SettingsTest, MissingEmptyOrHugeGivesDefaults) {
    EXPECT_EQ(cabinet::loadSettings(dir / "none.json"), cabinet::Settings{});
    EXPECT_EQ(cabinet::loadSettings(""), cabinet::Settings{});
    const fs::path big = dir / "big.json";
    write(big, R"({"View": 1, "Pad": ")" + std::string(stats::MaxFileBytes, ' ') + R"("})");
    EXPECT_EQ(cabinet::loadSettings(big), cabinet::Settings{});
}

TEST(Settings, EncodeWritesTheFixedLayout) {
    EXPECT_EQ(cabinet::encodeSettings({0, true, 96}), "{\n \"View\": 0,\n \"Plus\": true,\n \"DSW0\": 96\n}");
    EXPECT_EQ(cabinet::encodeSettings({1, false, 0}), "{\n \"View\": 1,\n \"Plus\": false,\n \"DSW0\": 0\n}");
    EXPECT_EQ(cabinet::encodeSettings({0, true, std::nullopt}),
              "{\n \"View\": 0,\n \"Plus\": true,\n \"DSW0\": null\n}");
}

TEST_F(SettingsTest, SaveCreatesTheDirectoryAndRoundTrips) {
    const fs::path p = dir / "config" / "quelbar" / "settings.json";
    const cabinet::Settings s{1, false, 97};
    ASSERT_TRUE(cabinet::saveSettings(p, s).Ok());
    EXPECT_EQ(read(p), cabinet::encodeSettings(s));
    EXPECT_EQ(cabinet::loadSettings(p), s);
#ifndef _WIN32
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif
}

TEST_F(SettingsTest, SaveOverwritesAFileThatIsNotJSON) {
    const fs::path p = dir / "settings.json";
    write(p, "not json at all, and longer than the settings");
    ASSERT_EQ(cabinet::loadSettings(p), cabinet::Settings{});
    ASSERT_TRUE(cabinet::saveSettings(p, {0, true, 96}).Ok());
    EXPECT_EQ(read(p), cabinet::encodeSettings({0, true, 96}));
}

TEST_F(SettingsTest, SaveFailuresAreReportedAndLeaveFilesAlone) {
    write(dir / "plain", "keep");
    EXPECT_FALSE(cabinet::saveSettings(dir / "plain" / "settings.json", {}).Ok());
    EXPECT_EQ(read(dir / "plain"), "keep");
    EXPECT_EQ(cabinet::saveSettings("", {}).Error, stats::FileError::NoPath);
}

TEST_F(SettingsTest, SaveStatsWritesOnlyUnsavedChanges) {
    const fs::path p = dir / "sub" / "stats.json";
    stats::Tracker t = stats::New();
    t.Life.Shots = 3;

    ASSERT_TRUE(cabinet::saveStats(p, t).Ok());
    EXPECT_FALSE(fs::exists(p)) << "nothing changed, nothing written";

    t.Dirty = true;
    ASSERT_TRUE(cabinet::saveStats(p, t).Ok());
    EXPECT_FALSE(t.Dirty);
    EXPECT_EQ(read(p), stats::Encode(t.Life));

    write(dir / "plain", "keep");
    t.Dirty = true;
    EXPECT_FALSE(cabinet::saveStats(dir / "plain" / "stats.json", t).Ok());
    EXPECT_TRUE(t.Dirty) << "the next periodic save tries again";
    EXPECT_FALSE(cabinet::saveStats("", t).Ok());
    EXPECT_TRUE(t.Dirty);
}

TEST(Settings, ConfigFileJoinsOrStaysEmpty) {
    EXPECT_EQ(cabinet::configFile("", "settings.json"), fs::path());
    EXPECT_EQ(cabinet::configFile(fs::path("/home/u/.config/quelbar"), "stats.json"),
              fs::path("/home/u/.config/quelbar/stats.json"));
}

#if defined(__linux__)
// Sets or clears environment variables for one test, restoring them after.
class envGuard {
public:
    explicit envGuard(const char* name) : name(name) {
        if (const char* v = std::getenv(name)) old = v;
    }
    ~envGuard() {
        if (old) {
            ::setenv(name, old->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    void set(const char* v) const {
        if (v) {
            ::setenv(name, v, 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    const char* name;
    std::optional<std::string> old;
};

struct dirCase {
    const char* Name;
    const char* XDG;   // null: unset
    const char* Home;  // null: unset
    const char* Want;  // empty: unknown
};

constexpr dirCase dirCases[] = {
    {"XDG_CONFIG_HOME wins", "/cfg", "/home/u", "/cfg/quelbar"},
    {"a relative XDG_CONFIG_HOME falls back to HOME", "cfg", "/home/u", "/home/u/.config/quelbar"},
    {"an empty XDG_CONFIG_HOME falls back to HOME", "", "/home/u", "/home/u/.config/quelbar"},
    {"HOME alone", nullptr, "/home/u/", "/home/u/.config/quelbar"},
    {"neither", nullptr, nullptr, ""},
    {"empty HOME", nullptr, "", ""},
};

TEST(Settings, ConfigDirFollowsTheEnvironment) {
    const envGuard xdg("XDG_CONFIG_HOME");
    const envGuard home("HOME");
    for (const dirCase& c : dirCases) {
        SCOPED_TRACE(c.Name);
        xdg.set(c.XDG);
        home.set(c.Home);
        EXPECT_EQ(cabinet::configDir(), fs::path(c.Want));
    }
}
#endif

}  // namespace
