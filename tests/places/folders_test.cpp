#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "places/places.h"

namespace {

namespace fs = std::filesystem;

TEST(ConfigFile, JoinsOrStaysEmpty) {
    EXPECT_EQ(places::ConfigFile("", "settings.json"), fs::path());
    EXPECT_EQ(places::ConfigFile(fs::path("/home/u/.config/quelbar"), "stats.json"),
              fs::path("/home/u/.config/quelbar/stats.json"));
}

TEST(HostPlatform, IsTheSystemBuiltFor) {
#ifdef _WIN32
    EXPECT_EQ(places::HostPlatform(), places::Platform::Windows);
#else
    EXPECT_EQ(places::HostPlatform(), places::Platform::Other);
#endif
}

#if defined(__linux__) || defined(_WIN32)
// The executable's folder is asked of the system: it holds this test.
TEST(CurrentPlaces, ExecutableDirectoryHoldsThisTest) {
    const places::SearchPlaces p = places::CurrentPlaces();
    fs::path exe = p.ExeDir / "places_test";
#ifdef _WIN32
    exe += ".exe";
#endif
    EXPECT_TRUE(fs::exists(exe)) << p.ExeDir;
    EXPECT_TRUE(p.WorkDir.is_absolute()) << p.WorkDir;
}

// Sets or clears an environment variable for one test, restoring it after.
// Wide on Windows, where the places read the wide environment.
class envGuard {
public:
    explicit envGuard(const char* name) : name(name) {
        if (const char* v = std::getenv(name)) old = v;
    }
    ~envGuard() { set(old ? old->c_str() : nullptr); }
    void set(const char* v) const {
#ifdef _WIN32
        // An empty value removes the variable there: none is set as empty.
        (void)_putenv_s(name, v ? v : "");
#else
        if (v) {
            ::setenv(name, v, 1);
        } else {
            ::unsetenv(name);
        }
#endif
    }

private:
    const char* name;
    std::optional<std::string> old;
};

struct dirCase {
    const char* Name;
    const char* Config;  // XDG_CONFIG_HOME, or AppData on Windows; null: unset
    const char* Home;    // HOME, or USERPROFILE on Windows; null: unset
    const char* Other;   // HOME on Windows, USERPROFILE elsewhere: never read
    const char* WantConfig;  // empty: unknown
    const char* WantHome;    // empty: unknown
};

#ifdef _WIN32
constexpr const char* configVar = "AppData";
constexpr const char* homeVar = "USERPROFILE";
constexpr const char* otherVar = "HOME";
constexpr dirCase dirCases[] = {
    {"AppData", "C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u", nullptr, "C:\\Users\\u\\AppData\\Roaming\\quelbar",
     "C:\\Users\\u"},
    {"no AppData: no folder, whatever the home", nullptr, "C:\\Users\\u", nullptr, "", "C:\\Users\\u"},
    {"HOME is not the home", nullptr, nullptr, "C:\\Users\\u", "", ""},
    {"neither", nullptr, nullptr, nullptr, "", ""},
};
#else
constexpr const char* configVar = "XDG_CONFIG_HOME";
constexpr const char* homeVar = "HOME";
constexpr const char* otherVar = "USERPROFILE";
constexpr dirCase dirCases[] = {
    {"XDG_CONFIG_HOME wins", "/cfg", "/home/u", nullptr, "/cfg/quelbar", "/home/u"},
    {"a relative XDG_CONFIG_HOME falls back to HOME", "cfg", "/home/u", nullptr, "/home/u/.config/quelbar", "/home/u"},
    {"an empty XDG_CONFIG_HOME falls back to HOME", "", "/home/u", nullptr, "/home/u/.config/quelbar", "/home/u"},
    {"HOME alone", nullptr, "/home/u/", nullptr, "/home/u/.config/quelbar", "/home/u/"},
    {"neither", nullptr, nullptr, nullptr, "", ""},
    {"empty HOME", nullptr, "", nullptr, "", ""},
    {"USERPROFILE is not the home", nullptr, nullptr, "/home/u", "", ""},
};
#endif

TEST(ConfigDir, FollowsTheEnvironment) {
    const envGuard config(configVar);
    const envGuard home(homeVar);
    const envGuard other(otherVar);
    for (const dirCase& c : dirCases) {
        SCOPED_TRACE(c.Name);
        config.set(c.Config);
        home.set(c.Home);
        other.set(c.Other);
        EXPECT_EQ(places::ConfigDir(), fs::path(c.WantConfig));
        EXPECT_EQ(places::CurrentPlaces().HomeDir, fs::path(c.WantHome));
    }
}

#ifdef _WIN32
// A user named outside the ANSI code page: the configuration folder is read
// from the wide environment, so that the name survives whole.
TEST(ConfigDir, KeepsANameOutsideTheCodePage) {
    const envGuard config(configVar);
    ASSERT_EQ(_wputenv_s(L"AppData", L"C:\\Users\\\u65E5\u672C\\AppData\\Roaming"), 0);
    EXPECT_EQ(places::ConfigDir().wstring(), L"C:\\Users\\\u65E5\u672C\\AppData\\Roaming\\quelbar");
}
#endif
#endif

}  // namespace
