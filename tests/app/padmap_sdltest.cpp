// The player's gamepad mappings (gamecontrollerdb.txt) reach SDL: a file of
// good and bad lines, a missing one, one that cannot be read.
#include "app/padmap.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

// A pad nobody makes, by its SDL GUID, and its mapping.
constexpr const char* guid = "03000000aa1100005511000000010000";
constexpr const char* goodLine =
    "03000000aa1100005511000000010000,Test Pad,a:b0,b:b1,x:b2,y:b3,back:b4,start:b5,leftx:a0,lefty:a1,"
    "platform:Linux,\n";

class PadMappings : public testfs::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        TempDirTest::TearDown();
    }
};

TEST_F(PadMappings, TheFilesLinesReachSDL) {
    const auto file = dir / "gamecontrollerdb.txt";
    write(file, std::string("# a comment\n") + goodLine + "not a mapping at all\n");
    EXPECT_EQ(app::AddPadMappings(file), file.string() + ": 1 gamepad mapping added");
    char* m = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
    ASSERT_NE(m, nullptr);
    EXPECT_NE(std::string(m).find("Test Pad"), std::string::npos);
    SDL_free(m);
}

TEST_F(PadMappings, NoFileIsNothingToSay) {
    EXPECT_EQ(app::AddPadMappings(dir / "gamecontrollerdb.txt"), "");
    EXPECT_EQ(app::AddPadMappings({}), "");
}

TEST_F(PadMappings, AFileThatCannotBeReadIsSaid) {
    // A folder by that name: there, but no file to read (SDL itself would
    // take the size such a file claims at its word).
    const auto file = dir / "gamecontrollerdb.txt";
    std::filesystem::create_directory(file);
    const std::string said = app::AddPadMappings(file);
    EXPECT_EQ(said.rfind(file.string() + ": gamepad mappings not read: ", 0), 0u) << said;
    // Far more than any collection of mappings: not read into memory.
    std::filesystem::remove(file);
    write(file, std::string(5 << 20, '#'));
    EXPECT_EQ(app::AddPadMappings(file), file.string() + ": gamepad mappings not read: larger than 4 MiB");
}

}  // namespace
