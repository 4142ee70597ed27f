/*
 * Checks how the settings and statistics files are read, encoded and saved, using real files in a
 * temporary directory. Tables of cases are run in loops: a row's text is written to disk, loaded,
 * often saved again, and the value, the status, the line on standard error and the names left in
 * the folder are compared. Failures come from a faulty file system handed to the load or save in
 * place of the system's. Load has to come before save in the tests about damage, because what the
 * load found decides whether the old file is moved aside first. Rows share one directory, so a
 * loop that leaves extra files behind removes them before the next row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cabinet/settings.h"
#include "support/faulty_files.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// Adds nothing to its base, which supplies the directory and the helpers to read, write and list
// files that the tests below use.
class SettingsTest : public testfs::TempDirTest {};

using enum files::LoadStatus;

// One file text and what reading it must give. A Want of {} means the defaults throughout.
struct loadCase {
    const char* Name;
    const char* Text;
    cabinet::Settings Want;
    // Rows name a status only where the text has something wrong with it.
    files::LoadStatus Status = Read;
};

// A bad member costs only itself: with View 2, Plus false and DSW0 3, the view falls back to
// Landscape while false and 3 are kept. The fallback is the default and not the nearest legal
// value, as RunAhead 4 shows by giving 0, not 3. Where a text has both a wrong type and a value
// out of range, WrongType is the status reported. Text that is not a JSON object gives nothing but
// defaults.
const loadCase loadCases[] = {
    {"all three members", R"({"View": 1, "Plus": false, "DSW0": 97})", {cabinet::View::Classic, false, 97}},
    {"View 7 is out of range", R"({"View": 7})", {cabinet::View::Landscape, true, std::nullopt}, OutOfRange},
    {"View -1 is out of range", R"({"View": -1, "Plus": false})", {cabinet::View::Landscape, false, std::nullopt}, OutOfRange},
    {"View 2 is out of range", R"({"View": 2, "Plus": false, "DSW0": 3})", {cabinet::View::Landscape, false, 3}, OutOfRange},
    {"lower-case keys", R"({"view": 1, "plus": false, "dsw0": 3})", {cabinet::View::Classic, false, 3}},
    {"the exact key wins", R"({"view": 0, "View": 1, "plus": true, "Plus": false})", {cabinet::View::Classic, false, std::nullopt}},
    {"only DSW0", R"({"DSW0": 97})", {cabinet::View::Landscape, true, 97}},
    {"DSW0 null stays absent", R"({"View": 1, "DSW0": null})", {cabinet::View::Classic, true, std::nullopt}},
    {"DSW0 beyond a byte is out of range", R"({"View": 1, "DSW0": 300})", {cabinet::View::Classic, true, std::nullopt}, OutOfRange},
    {"DSW0 at the edges of a byte", R"({"DSW0": 255})", {cabinet::View::Landscape, true, 255}},
    {"wrong types are skipped one by one", R"({"View": "1", "Plus": 0, "DSW0": "97"})", {cabinet::View::Landscape, true, std::nullopt},
     WrongType},
    {"a fraction is not an integer", R"({"View": 1.0, "DSW0": 96.5, "Plus": false})", {cabinet::View::Landscape, false, std::nullopt},
     WrongType},
    {"unknown keys are ignored", R"({"Brightness": 3, "View": 1})", {cabinet::View::Classic, true, std::nullopt}},
    {"volume and mute", R"({"View": 1, "Volume": 30, "Mute": true})", {cabinet::View::Classic, true, std::nullopt, 30, true}},
    {"volume beyond 0-100 is out of range", R"({"Volume": 250, "Mute": true})", {cabinet::View::Landscape, true, std::nullopt, 100, true},
     OutOfRange},
    {"volume at the edges of its range", R"({"Volume": 0})", {cabinet::View::Landscape, true, std::nullopt, 0, false}},
    {"a wrong type and a value out of range: the wrong type is told", R"({"View": 5, "Plus": 1})", {}, WrongType},
    {"run-ahead", R"({"RunAhead": 2})", {cabinet::View::Landscape, true, std::nullopt, 100, false, 2}},
    {"run-ahead beyond 0-3 is out of range", R"({"RunAhead": 4, "Volume": 40})",
     {cabinet::View::Landscape, true, std::nullopt, 40, false, 0}, OutOfRange},
    {"run-ahead of another type is skipped", R"({"RunAhead": "1"})", {cabinet::View::Landscape, true, std::nullopt, 100, false, 0},
     WrongType},
    {"fill scaling and the tube's look", R"({"Scale": "fill", "CRT": true})",
     {cabinet::View::Landscape, true, std::nullopt, 100, false, 0, {video::Scaling::Fill, true}}},
    {"a scaling this version does not have", R"({"Scale": "stretch", "CRT": true})",
     {cabinet::View::Landscape, true, std::nullopt, 100, false, 0, {video::Scaling::Integer, true}}, OutOfRange},
    {"a scaling of another type", R"({"Scale": 1})", {}, WrongType},
    {"the tube's look of another type", R"({"CRT": "on", "Scale": "fill"})",
     {cabinet::View::Landscape, true, std::nullopt, 100, false, 0, {video::Scaling::Fill, false}}, WrongType},
    {"mute of another type is skipped", R"({"Volume": 40, "Mute": 1})", {cabinet::View::Landscape, true, std::nullopt, 40, false}, WrongType},
    {"not JSON", R"({"View": 1)", {}, NotJSON},
    {"an empty file", "", {}, NotJSON},
    {"a JSON array", R"([{"View": 1}])", {}, NotObject},
    {"a JSON string", R"("View")", {}, NotObject},
};

// Both ways of reading are held to the same value; only ReadSettings also tells the status. Each
// row writes over the same file, so nothing has to be removed in between.
TEST_F(SettingsTest, LoadTakesWhatItCan) {
    for (const loadCase& c : loadCases) {
        SCOPED_TRACE(c.Name);
        const fs::path p = dir / "settings.json";
        write(p, c.Text);
        EXPECT_EQ(cabinet::LoadSettings(p), c.Want);
        const cabinet::SettingsLoad r = cabinet::ReadSettings(p);
        EXPECT_EQ(r.Value, c.Want);
        EXPECT_EQ(r.Loaded.Status, c.Status);
    }
}

TEST_F(SettingsTest, MissingEmptyOrHugeGivesDefaults) {
    EXPECT_EQ(cabinet::LoadSettings(dir / "none.json"), cabinet::Settings{});
    // An empty path counts as a missing file, not as an error of its own.
    EXPECT_EQ(cabinet::LoadSettings(""), cabinet::Settings{});
    const fs::path big = dir / "big.json";
    // The padding alone is MaxFileBytes long, so with the JSON around it the file is over the
    // limit. The text is otherwise valid and asks for View 1, so getting the defaults shows that
    // the size stopped it and not the parser.
    write(big, R"({"View": 1, "Pad": ")" + std::string(files::MaxFileBytes, ' ') + R"("})");
    EXPECT_EQ(cabinet::LoadSettings(big), cabinet::Settings{});
    EXPECT_EQ(cabinet::ReadSettings(big).Loaded.Status, TooLarge);
    EXPECT_EQ(cabinet::ReadSettings(dir / "none.json").Loaded.Status, Missing);
    EXPECT_EQ(cabinet::ReadSettings("").Loaded.Status, Missing);
}

// The text is compared whole, so member order, the one-space indent and the absence of a final
// newline are all part of what is checked. A new member means changing each expected string here.
TEST(Settings, EncodeWritesTheFixedLayout) {
    // The three members first, as they always were, then the volume.
    EXPECT_EQ(cabinet::EncodeSettings({cabinet::View::Landscape, true, 96}),
              "{\n \"View\": 0,\n \"Plus\": true,\n \"DSW0\": 96,\n \"Volume\": 100,\n \"Mute\": false,\n \"RunAhead\": 0,\n \"Scale\": \"integer\",\n \"CRT\": false\n}");
    // Switches of 0 are a real value and are written as 0, unlike absent ones, which become null
    // in the next case.
    EXPECT_EQ(cabinet::EncodeSettings({cabinet::View::Classic, false, 0, 70, true}),
              "{\n \"View\": 1,\n \"Plus\": false,\n \"DSW0\": 0,\n \"Volume\": 70,\n \"Mute\": true,\n \"RunAhead\": 0,\n \"Scale\": \"integer\",\n \"CRT\": false\n}");
    // Null is also what the loader takes as absent, so a file without switches reads back as it
    // was saved.
    EXPECT_EQ(cabinet::EncodeSettings({cabinet::View::Landscape, true, std::nullopt}),
              "{\n \"View\": 0,\n \"Plus\": true,\n \"DSW0\": null,\n \"Volume\": 100,\n \"Mute\": false,\n \"RunAhead\": 0,\n \"Scale\": \"integer\",\n \"CRT\": false\n}");
    // The picture's style last, by name.
    EXPECT_EQ(cabinet::EncodeSettings({cabinet::View::Landscape, true, 1, 100, false, 2, {video::Scaling::Fill, true}}),
              "{\n \"View\": 0,\n \"Plus\": true,\n \"DSW0\": 1,\n \"Volume\": 100,\n \"Mute\": false,\n \"RunAhead\": 2,\n \"Scale\": \"fill\",\n \"CRT\": true\n}");
}

// Two directory levels are missing and the save has to create both.
TEST_F(SettingsTest, SaveCreatesTheDirectoryAndRoundTrips) {
    const fs::path p = dir / "config" / "quelbar" / "settings.json";
    // Each member differs from its default (volume 40 and not 100, run-ahead 3 and not 0), so one
    // that was dropped in writing or in reading would show up as a mismatch.
    const cabinet::Settings s{cabinet::View::Classic, false, 97, 40, true, 3, {video::Scaling::Fill, true}};
    ASSERT_TRUE(cabinet::SaveSettings(p, s).Ok());
    EXPECT_EQ(read(p), cabinet::EncodeSettings(s));
    EXPECT_EQ(cabinet::LoadSettings(p), s);
#ifndef _WIN32
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // others may only read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif
}

// Without what the read at start found, a save simply replaces the file
// (the cabinet passes it; see DamagedFilesAreKeptAsideOnceBeforeTheFirstSave).
TEST_F(SettingsTest, SaveOverwritesAFileThatIsNotJSON) {
    const fs::path p = dir / "settings.json";
    write(p, "not json at all, and longer than the settings");
    ASSERT_EQ(cabinet::LoadSettings(p), cabinet::Settings{});
    ASSERT_TRUE(cabinet::SaveSettings(p, {cabinet::View::Landscape, true, 96}).Ok());
    EXPECT_EQ(read(p), cabinet::EncodeSettings({cabinet::View::Landscape, true, 96}));
}

// A plain file stands where the directory should be, so the parent cannot be created, and that
// file must keep its contents. An empty path is refused with an error of its own, whereas loading
// from one just gives defaults.
TEST_F(SettingsTest, SaveFailuresAreReportedAndLeaveFilesAlone) {
    write(dir / "plain", "keep");
    EXPECT_FALSE(cabinet::SaveSettings(dir / "plain" / "settings.json", {}).Ok());
    EXPECT_EQ(read(dir / "plain"), "keep");
    EXPECT_EQ(cabinet::SaveSettings("", {}).Error, files::FileError::NoPath);
}

TEST_F(SettingsTest, SaveStatsWritesOnlyUnsavedChanges) {
    const fs::path p = dir / "sub" / "stats.json";
    stats::Tracker t = stats::New();
    // The count is changed while Dirty stays false, which shows that the flag, not a comparison of
    // counts, decides whether anything is written.
    t.Life.Shots = 3;

    ASSERT_TRUE(cabinet::SaveStats(p, t).Ok());
    EXPECT_FALSE(fs::exists(p)) << "nothing changed, nothing written";

    t.Dirty = true;
    ASSERT_TRUE(cabinet::SaveStats(p, t).Ok());
    // A save that worked clears the flag, so another save without new changes has nothing to
    // write.
    EXPECT_FALSE(t.Dirty);
    EXPECT_EQ(read(p), stats::Encode(t.Life));

    write(dir / "plain", "keep");
    // Set again because the save above cleared it; otherwise the next call would succeed without
    // touching the bad path.
    t.Dirty = true;
    EXPECT_FALSE(cabinet::SaveStats(dir / "plain" / "stats.json", t).Ok());
    EXPECT_TRUE(t.Dirty) << "the next periodic save tries again";
    EXPECT_FALSE(cabinet::SaveStats("", t).Ok());
    // Still true from before: a save with no path fails like any other and must not drop the
    // pending counts.
    EXPECT_TRUE(t.Dirty);
}

// Every step of a save that can fail, failing as a disk or a full file
// system makes it fail, under each of the three saves.
struct faultCase {
    const char* Name;
    // The file system call that is made to fail.
    testfs::Call Fail;
    // The errno value given to the failing call; the save has to hand it back unchanged in its
    // result.
    int Code;
    std::size_t Room;  // bytes written before a write fails
    files::FileError Want;
    bool Replaced;     // the new file is in place despite the failure
};

// Rows follow the order of a save: create the temporary, write, flush, close, rename, flush the
// directory. A failed close is reported as Write, and both kinds of flush as Flush, so the error
// alone does not tell whether the new file is in place; Replaced does. In the row with room for 7
// bytes, part of the text reaches the temporary before the space runs out.
constexpr faultCase faultCases[] = {
    {"the temporary cannot be created", testfs::Call::CreateNew, EACCES, 0, files::FileError::Open, false},
    {"the first write fails", testfs::Call::Write, EIO, 0, files::FileError::Write, false},
    {"the disk fills partway: a short write, then no space", testfs::Call::Write, ENOSPC, 7,
     files::FileError::Write, false},
    {"the flush to the disk fails", testfs::Call::Sync, EIO, 0, files::FileError::Flush, false},
    {"closing fails", testfs::Call::Close, EIO, 0, files::FileError::Write, false},
    {"the rename fails", testfs::Call::Replace, EXDEV, 0, files::FileError::Rename, false},
    // After the rename the new file is there; that it may not outlast a power
    // loss is still reported, so that statistics are saved again.
    {"the directory flush fails", testfs::Call::SyncDir, EIO, 0, files::FileError::Flush, true},
};

// The bare atomic write and the two saves built for settings and statistics, all expected to pass
// a failure on in the same way.
enum class saver { Raw, Settings, Stats };
constexpr std::array<std::pair<saver, const char*>, 3> savers{{
    {saver::Raw, "WriteFileAtomic"},
    {saver::Settings, "SaveSettings"},
    {saver::Stats, "SaveStats"},
}};

// Seven faults under three saves make 21 runs. Each starts from the old file, saves on the faulty
// disk, checks that the file is wholly old or wholly new, then saves again on a working disk with
// the same state.
TEST_F(SettingsTest, FailedSavesKeepTheOldFileAndReportTheFailure) {
    // A file of ours, padded to be longer than any new text: a torn mixture
    // would show. (Statistics are added to what the file holds: all zero.)
    const std::string old = stats::Encode({}) + std::string(300, ' ');
    const cabinet::Settings settings{cabinet::View::Classic, false, 97};
    for (const faultCase& c : faultCases) {
        for (const auto& sv : savers) {
            const saver kind = sv.first;  // a plain variable: lambdas cannot capture bindings everywhere
            SCOPED_TRACE(std::string(c.Name) + ", " + sv.second);
            const fs::path p = dir / "f.json";
            write(p, old);
            stats::Tracker t = stats::New();
            // Life and Unsaved are equal because the file on disk holds zeros: adding the unsaved
            // counts to it gives Life again, so the expected text can be worked out beforehand.
            // The seven values differ, so mixed-up counts would show.
            t.Life = t.Unsaved = {1, 2, 3, 4, 5, 6, 7};
            // Without the flag SaveStats would write nothing and the fault would not be reached.
            // The other two saves do not use the tracker, so it stays false for them.
            t.Dirty = kind == saver::Stats;
            // Statistics saves hold the lock beside the file.
            const std::vector<std::string> left =
                kind == saver::Stats ? std::vector<std::string>{"f.json", "f.json.lock"} : std::vector<std::string>{"f.json"};
            // Encoded before any save runs, so both attempts are measured against the same text.
            const std::string text = kind == saver::Stats ? stats::Encode(t.Life) : cabinet::EncodeSettings(settings);
            // If the text fitted in the room given, the write would not run out of space and the
            // row would test nothing.
            ASSERT_GT(text.size(), c.Room);
            // The file system is a parameter so that the same save can run first on the faulty
            // disk and then on the working one. The tracker is captured by reference, so the
            // second attempt starts from whatever the first left in it.
            auto save = [&](files::FileSystem& files) {
                switch (kind) {
                case saver::Raw: return files::WriteFileAtomic(p, text, files);
                case saver::Settings: return cabinet::SaveSettings(p, settings, files);
                case saver::Stats: return cabinet::SaveStats(p, t, files);
                }
                // Not reached for the three kinds; it gives the lambda a return value after the
                // switch.
                return files::FileResult{};
            };

            testfs::FaultyFiles faults;
            faults.Fail = c.Fail;
            faults.Code = c.Code;
            faults.Room = c.Room;
            const files::FileResult r = save(faults);
            // Guards against a row that passes only because the save no longer makes the call
            // meant to fail.
            EXPECT_GT(faults.Failed, 0) << "the fault was not reached";
            EXPECT_EQ(r.Error, c.Want);
            EXPECT_EQ(r.Code, c.Code);
            // The old text is longer than the new one, so a partial overwrite would match neither
            // string.
            EXPECT_EQ(read(p), c.Replaced ? text : old);
            EXPECT_EQ(names(), left) << "the temporary is removed";
            if (kind == saver::Stats) {
                EXPECT_TRUE(t.Dirty) << "the statistics stay unsaved";
            }

            // The next save, on a disk that works again, gets them there.
            ASSERT_TRUE(save(files::SystemFiles()).Ok());
            // This matters most for statistics after a failed directory flush. The file already
            // holds the new counts then, yet the tracker is still dirty; the retry must leave the
            // first count at 1, not add it again to make 2.
            EXPECT_EQ(read(p), text);
            EXPECT_FALSE(t.Dirty);
            EXPECT_EQ(names(), left);
            // The lock file outlives a statistics save, and the next fault starts with the raw
            // save, which expects f.json alone. Removing a file that is not there does no harm, so
            // the other kinds need no test.
            fs::remove(dir / "f.json.lock");
        }
    }
}

// A settings or statistics file as the cabinet keeps it over a run: read at
// start, saved over later.
enum class kept { Settings, Stats };
constexpr std::array<std::pair<kept, const char*>, 2> keptFiles{{
    {kept::Settings, "settings.json"},
    {kept::Stats, "stats.json"},
}};

// Gives settings and statistics one Load and Save, so that the tests below can run the same steps
// on both. Call Load first: Save depends on what it found in order to move a damaged file aside.
class keptFile {
public:
    keptFile(kept kind, fs::path path) : kind(kind), path(std::move(path)) {}
    files::LoadStatus Load(files::FileSystem& files) {
        // The tracker is both loaded and saved as one object, so nothing about the load has to be
        // carried over by hand here.
        if (kind == kept::Stats) return t.Load(path, files).Status;
        const cabinet::SettingsLoad l = cabinet::ReadSettings(path, files);
        s = l.Value;
        // Carried over to Save. Without it a settings save would simply replace a damaged file and
        // its contents would be lost.
        start.Loaded = l.Loaded;
        return l.Loaded.Status;
    }
    files::FileResult Save(files::FileSystem& files = files::SystemFiles()) {
        if (kind == kept::Settings) return cabinet::SaveSettings(path, s, start, files);
        // SaveStats skips a tracker without changes, and these tests need a write each time.
        t.Dirty = true;
        return cabinet::SaveStats(path, t, files);
    }
    // What the save writes.
    std::string Text() const { return kind == kept::Stats ? stats::Encode(t.Life) : cabinet::EncodeSettings(s); }
    // What a save leaves in the folder besides the file (and a kept one):
    // statistics keep their lock file.
    std::vector<std::string> Beside() const {
        if (kind == kept::Settings) return {};
        return {path.filename().string() + ".lock"};
    }

private:
    kept kind;
    fs::path path;
    cabinet::Settings s;
    // Has to live across saves: once the first has moved the damaged file aside, a second must not
    // do the same to the good file just written.
    files::StartFile start;
    stats::Tracker t = stats::New();
};

// A file that cannot be taken as it is, either because of its text, its size or a failing read.
struct damagedCase {
    const char* Name;
    // A view with its length, because the binary row contains zero bytes, at which a plain C
    // string would end.
    std::string_view Text;
    std::size_t Pad = 0;                     // spaces after the text
    testfs::Call Fail = testfs::Call::None;  // fails while the file is read
    // The status most of the malformed texts share; the others name their own.
    files::LoadStatus Want = files::LoadStatus::NotJSON;
};

using namespace std::string_view_literals;

// Each text is damaged as settings and as statistics alike.
constexpr damagedCase damagedCases[] = {
    {.Name = "a trailing comma", .Text = R"({"View": 1, "Plus": false, "Games": 5,})"},
    {.Name = "cut short", .Text = R"({"View": 1, "Plus": false, "Games": 5, "DS)"},
    {.Name = "binary garbage", .Text = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xFE\0"sv},
    {.Name = "an array instead of an object", .Text = R"([{"View": 1, "Games": 5}])",
     .Want = files::LoadStatus::NotObject},
    {.Name = "a string where a number belongs", .Text = R"({"View": "1", "Games": "5", "Plus": false})",
     .Want = files::LoadStatus::WrongType},
    {.Name = "a number where a truth value belongs, and a fraction", .Text = R"({"Plus": 1, "Shots": 2.5})",
     .Want = files::LoadStatus::WrongType},
    {.Name = "a string for the switches, a truth value for a count", .Text = R"({"DSW0": "97", "BestScore": true})",
     .Want = files::LoadStatus::WrongType},
    {.Name = "larger than the limit", .Text = R"({"View": 1, "Games": 5})", .Pad = files::MaxFileBytes,
     .Want = files::LoadStatus::TooLarge},
    {.Name = "a read error", .Text = R"({"View": 1, "Games": 5})", .Fail = testfs::Call::Read,
     .Want = files::LoadStatus::Unreadable},
    {.Name = "no permission to open it", .Text = R"({"View": 1, "Games": 5})", .Fail = testfs::Call::OpenRead,
     .Want = files::LoadStatus::Unreadable},
};

// Walks through load, first save and second save for each kind of damage. Only the first save may
// move the file and print a line.
TEST_F(SettingsTest, DamagedFilesAreKeptAsideOnceBeforeTheFirstSave) {
    for (const damagedCase& c : damagedCases) {
        for (const auto& [kind, name] : keptFiles) {
            SCOPED_TRACE(std::string(c.Name) + ", " + name);
            const fs::path p = dir / name;
            const fs::path bad = dir / (std::string(name) + ".bad");
            std::string bytes(c.Text);
            // Padding is added at run time; a row padded with MaxFileBytes spaces is over the
            // limit by the length of its text.
            bytes.append(c.Pad, ' ');
            write(p, bytes);

            keptFile f(kind, p);
            testfs::FaultyFiles faults;
            // Code is left as the faulty file system sets it, and is read back below for the
            // expected message.
            faults.Fail = c.Fail;
            EXPECT_EQ(f.Load(faults), c.Want);
            EXPECT_FALSE(fs::exists(bad)) << "reading moves nothing";

            ::testing::internal::CaptureStderr();
            // Saved through the real file system: only the reading was faulty, so the file itself
            // can still be moved aside whole.
            const files::FileResult first = f.Save();
            // Damage found in the contents has no system error behind it, so the expected reason
            // is built with code 0.
            const int code = c.Fail == testfs::Call::None ? 0 : faults.Code;
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      "quelbar: " + std::string(name) + " could not be read (" +
                          files::Reason(files::LoadResult{c.Want, code}) + "); kept as " + name + ".bad\n");
            ASSERT_TRUE(first.Ok());
            // Compared inside EXPECT_TRUE so that a mismatch does not print both strings, which
            // for the oversized row are longer than MaxFileBytes.
            EXPECT_TRUE(read(bad) == bytes) << "the damaged file is kept byte for byte";
            EXPECT_EQ(read(p), f.Text());

            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(f.Save().Ok());
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_TRUE(read(bad) == bytes) << "the second save keeps nothing aside";
            // The lists are compared element by element, so order counts: the file, then .bad,
            // then .lock, which is alphabetical.
            std::vector<std::string> want{name, std::string(name) + ".bad"};
            for (const std::string& n : f.Beside()) want.push_back(n);
            EXPECT_EQ(names(), want);
            // A .bad file left here would break the next row's check that reading moves nothing.
            for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        }
    }
}

struct intactCase {
    const char* Name;
    const char* Text;  // null: no file
    files::LoadStatus Want;
};

// Unknown keys are read as documented, not damage.
constexpr intactCase intactCases[] = {
    {"no file", nullptr, files::LoadStatus::Missing},
    {"a file of ours", R"({"View": 1, "Plus": false, "DSW0": 97, "Games": 5, "Shots": 6})", files::LoadStatus::Read},
    {"unknown keys", R"({"Volume": 3, "Version": 2})", files::LoadStatus::Read},
};

// The counterpart of the damage test: no line on standard error and no .bad file in the folder.
// One text serves both kinds, since each ignores the members that belong to the other.
TEST_F(SettingsTest, IntactOrMissingFilesAreSimplySavedOver) {
    for (const intactCase& c : intactCases) {
        for (const auto& [kind, name] : keptFiles) {
            SCOPED_TRACE(std::string(c.Name) + ", " + name);
            const fs::path p = dir / name;
            // With no text there is no file, and the save has to create it.
            if (c.Text) write(p, c.Text);
            keptFile f(kind, p);
            EXPECT_EQ(f.Load(files::SystemFiles()), c.Want);
            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(f.Save().Ok());
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(read(p), f.Text());
            std::vector<std::string> want{name};
            for (const std::string& n : f.Beside()) want.push_back(n);
            EXPECT_EQ(names(), want);
            for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        }
    }
}

// A settings member of the right type but out of its range (a view this
// version does not have, a volume above 100, switches beyond a byte) keeps
// its default, and the file is kept aside before the save writes over it,
// as one with a member of the wrong type is.
struct rangeCase {
    const char* Name;
    const char* Text;
    cabinet::Settings Want;
};

// The values sit just past the limits (256 for a byte, 101 for the volume) or well beyond them.
// Volume -10 gives the default 100 and not 0, so values are replaced, not clamped. View 7 beside
// Volume 40 keeps the 40.
const rangeCase rangeCases[] = {
    {"View 2", R"({"View": 2, "Plus": false})", {cabinet::View::Landscape, false, std::nullopt}},
    {"View 7", R"({"View": 7, "Volume": 40})", {cabinet::View::Landscape, true, std::nullopt, 40}},
    {"View -1", R"({"View": -1})", {}},
    {"DSW0 256", R"({"DSW0": 256, "View": 1})", {cabinet::View::Classic, true, std::nullopt}},
    {"DSW0 -1", R"({"DSW0": -1})", {}},
    {"Volume 101", R"({"Volume": 101, "Mute": true})", {cabinet::View::Landscape, true, std::nullopt, 100, true}},
    {"Volume -10", R"({"Volume": -10})", {}},
};

TEST_F(SettingsTest, ValuesOutOfRangeAreDefaultsAndTheFileIsKeptAside) {
    for (const rangeCase& c : rangeCases) {
        SCOPED_TRACE(c.Name);
        const fs::path p = dir / "settings.json";
        const fs::path bad = dir / "settings.json.bad";
        write(p, c.Text);
        keptFile f(kept::Settings, p);
        EXPECT_EQ(f.Load(files::SystemFiles()), files::LoadStatus::OutOfRange);
        // Has to be read before the save, which puts a new file at this path.
        EXPECT_EQ(cabinet::LoadSettings(p), c.Want);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(f.Save().Ok());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "quelbar: settings.json could not be read (a value out of range); kept as settings.json.bad\n");
        EXPECT_EQ(read(bad), c.Text);
        // The new file holds the defaults together with the members that could be read: View 2
        // with Plus false is saved as View 0 with Plus false, while the 2 survives only in the
        // kept file.
        EXPECT_EQ(read(p), cabinet::EncodeSettings(c.Want));
        fs::remove(p);
        fs::remove(bad);
    }
}

// When the damaged file cannot be moved aside, nothing is written over it;
// the next save tries again, and an older kept file makes way.
TEST_F(SettingsTest, ASaveThatCannotKeepTheDamagedFileWritesNothing) {
    // Runs on both kinds of file, with a damaged file and an older .bad already in the folder, to
    // see that a failed move loses neither.
    for (const auto& [kind, name] : keptFiles) {
        SCOPED_TRACE(name);
        const fs::path p = dir / name;
        const fs::path bad = dir / (std::string(name) + ".bad");
        write(p, "{,}");
        write(bad, "kept by an earlier run");
        keptFile f(kind, p);
        EXPECT_EQ(f.Load(files::SystemFiles()), files::LoadStatus::NotJSON);

        testfs::FaultyFiles faults;
        // Moving the damaged file aside is a rename too, so this fault stops the save before any
        // new text is put in place.
        faults.Fail = testfs::Call::Replace;
        ::testing::internal::CaptureStderr();
        const files::FileResult r = f.Save(faults);
        // The line says where the file was kept, so it must not appear while the move has not
        // happened.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(r.Error, files::FileError::Rename);
        EXPECT_EQ(read(p), "{,}");
        EXPECT_EQ(read(bad), "kept by an earlier run");

        ::testing::internal::CaptureStderr();
        // The same object saves again, which shows that the failed attempt did not make it forget
        // the damage.
        ASSERT_TRUE(f.Save().Ok());
        EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
        // The file from the earlier run is replaced: there is one .bad name, and the latest
        // damaged file takes it.
        EXPECT_EQ(read(bad), "{,}");
        EXPECT_EQ(read(p), f.Text());
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    }
}


}  // namespace
