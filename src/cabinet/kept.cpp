/*
 * Turns each request to keep something into a pair of closures for the writer: a job that touches
 * the disk, and a report that Poll or Wait later runs on the tick's thread. The job carries its
 * own copies of paths and data, and what it learns beyond its result reaches the report through a
 * shared_ptr both hold. Only the reports touch the overlay, the log and the tracker's counts.
 * ReplaceStats is the exception: it waits for the writer, then writes on the calling thread.
 * Reading at start must come before the first post, because from then on the jobs use the start
 * records.
 */
#include "cabinet/kept.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <system_error>

#include "places/places.h"
#include "video/png.h"

namespace cabinet {

// The overlay and the log sink are held by pointer, so both must outlive this object. Without
// keepSettings the settings path stays empty, which PostSettings takes as nothing to write.
KeptFiles::KeptFiles(const std::filesystem::path& dir, bool keepSettings, files::FileSystem& fs, Overlay& overlay,
                     const LogSink& log)
    : fs(&fs), overlay(&overlay), log(&log), writer(std::make_unique<Writer>()) {
    if (keepSettings) settingsPath = places::ConfigFile(dir, "settings.json");
    statsPath = places::ConfigFile(dir, "stats.json");
    stateDir = places::ConfigFile(dir, "states");
    shotDir = places::ConfigFile(dir, "screenshots");
}

Settings KeptFiles::ReadSettings(std::string& problems) {
    const SettingsLoad stored = cabinet::ReadSettings(settingsPath);
    problems = stored.Problems;
    // Set before any save is posted; from then on the job works on this record through a pointer.
    settingsFile.Loaded = stored.Loaded;
    lastSettings = stored.Value;
    return stored.Value;
}

void KeptFiles::LoadStats(stats::Tracker& tr) {
    if (!statsPath.empty()) (void)tr.Load(statsPath);  // the tracker keeps what it found
}

// Means something only after ReadSettings and LoadStats have filled the two records. The longest
// message is exactly 50 characters, the most a toast shows whole.
std::string KeptFiles::DamagedAtStart(const stats::Tracker& tr) const {
    const bool badSettings = settingsFile.Loaded.Damaged(), badStats = tr.File.Loaded.Damaged();
    if (badSettings && badStats) return "SETTINGS.JSON AND STATS.JSON DAMAGED: KEPT AS .BAD";
    if (badSettings) return "SETTINGS.JSON DAMAGED: KEPT AS SETTINGS.JSON.BAD";
    if (badStats) return "STATS.JSON DAMAGED: KEPT AS STATS.JSON.BAD";
    return {};
}

void KeptFiles::PostSettings(const Settings& s) {
    // Returns before lastSettings changes, so a retry after a playback still writes the settings
    // from before it.
    if (settingsPath.empty() || replaying) return;
    lastSettings = s;
    // The start record is the writer's alone; what the save has to say
    // about it comes back with the result, to the log on this thread.
    auto said = std::make_shared<std::string>();
    writer->Post(
        [path = settingsPath, s, start = &settingsFile, fs = fs, said] {
            return SaveSettings(path, s, *start, *fs, [said](std::string_view line) { *said = line; });
        },
        [this, said](const files::FileResult& r) {
            if (!said->empty()) (*log)(LogLevel::Warning, *said);
            // Changes only when the report is delivered, so until then PostPeriodic goes by the
            // result of the save before.
            settingsUnsaved = !r.Ok();  // the periodic save tries again
            saveEnded(settingsSaves, "SETTINGS", "settings", settingsPath, r);
        });
}

void KeptFiles::PostStats(stats::Tracker& tr) {
    // Dirty is tested before the counts are taken, so an unchanged tracker costs no job.
    if (statsPath.empty() || replaying || !tr.Dirty) return;
    // Handed over as saved; a failure hands them back, so that the next
    // save adds them with whatever has come since.
    const stats::Counts unsaved = tr.TakeUnsaved();
    auto saved = std::make_shared<stats::SaveResult>();
    auto said = std::make_shared<std::string>();
    writer->Post(
        [saved, said, path = statsPath, unsaved, own = tr.Life, start = &tr.File, fs = fs] {
            // A failed folder goes into saved as well, because Finish judges by saved whether the
            // unsaved counts must go back to the tracker.
            if (files::FileResult r = files::CreateDirs(path.parent_path()); !r.Ok()) {
                saved->File = r;
            } else {
                *saved = stats::AddToFile(path, unsaved, own, *start, *fs,
                                          [said](std::string_view line) { *said = line; });
            }
            return saved->File;
        },
        [this, &tr, saved, said, unsaved](const files::FileResult& r) {
            if (!said->empty()) (*log)(LogLevel::Warning, *said);
            tr.Finish(*saved, unsaved);
            if (saved->KeptAside) overlay->Say("STATS.JSON DAMAGED: KEPT AS STATS.JSON.BAD", startToastTicks);
            saveEnded(statsSaves, "STATISTICS", "statistics", statsPath, r);
        });
}

files::FileResult KeptFiles::ReplaceStats(stats::Tracker& tr, const stats::Counts& c) {
    if (statsPath.empty() || replaying) return {files::FileError::NoPath, 0};
    // Waiting also delivers the reports, so counts handed back by a failed save are in the tracker
    // before it is replaced, and no job is using tr.File meanwhile.
    Wait();  // a save under way would add its counts after the replace
    if (files::FileResult r = files::CreateDirs(statsPath.parent_path()); !r.Ok()) return r;
    const stats::SaveResult r =
        stats::ReplaceFile(statsPath, c, tr.File, *fs, [this](std::string_view line) { (*log)(LogLevel::Warning, line); });
    if (r.Ok()) tr.Replaced(c);
    return r.File;
}

void KeptFiles::PostPeriodic(stats::Tracker& tr) {
    PostStats(tr);
    // Here the argument is lastSettings itself, so PostSettings assigns it to itself and then
    // copies it into the job.
    if (settingsUnsaved) PostSettings(lastSettings);
}

// Only the change from working to failing is told: results of fail, fail, ok, fail give two
// messages, for the first and the last.
void KeptFiles::saveEnded(saveWatch& w, std::string_view toastWhat, std::string_view logWhat,
                          const std::filesystem::path& path, const files::FileResult& r) {
    if (r.Ok()) {
        w.Failing = false;
        return;
    }
    if (w.Failing) return;  // told already; the next save tries again
    w.Failing = true;
    const std::string why = files::Reason(r);
    (*log)(LogLevel::Error,
           std::string("the ").append(logWhat).append(" could not be saved to ").append(places::UTF8FromPath(path)).append(": ").append(why));
    // The log has the whole reason, the toast what fits: "SETTINGS NOT SAVED: " takes 20 of the 50
    // characters, so a reason over 30 is cut to 27 and "...".
    overlay->Say(ToastLine(std::string(toastWhat) + " NOT SAVED: " + why));
}

void KeptFiles::Replaying(bool on, stats::Tracker& tr) {
    // A repeated "on" must not get through: it would replace the record kept from before the
    // playback with one that includes the playback's counts.
    if (on == replaying) return;
    replaying = on;
    if (on) {
        beforeReplay = tr.Kept();
        return;
    }
    tr.PutBack(beforeReplay);
}

std::filesystem::path KeptFiles::SlotPath(std::uint32_t romID, std::int64_t n) const {
    if (stateDir.empty()) return {};
    char name[32];
    // The set's number is padded to eight hex digits: 0x1a2b with slot 3 gives "00001a2b-3.state".
    std::snprintf(name, sizeof name, "%08x-%lld.state", static_cast<unsigned>(romID), static_cast<long long>(n));
    return stateDir / name;
}

void KeptFiles::PostState(std::uint32_t romID, std::int64_t n, std::vector<std::uint8_t> bytes) {
    const std::string slot = std::to_string(n);
    const std::filesystem::path p = SlotPath(romID, n);
    auto report = [this, slot, p](const files::FileResult& r) {
        if (r.Ok()) {
            overlay->Say("STATE " + slot + " SAVED");
            return;
        }
        (*log)(LogLevel::Error, "state " + slot + " could not be saved to " + places::UTF8FromPath(p) + ": " + files::Reason(r));
        overlay->Say("STATE " + slot + " NOT SAVED");
    };
    if (p.empty()) {
        // With no folder the report runs at once on this thread, so the player gets the same toast
        // as for a failed write.
        report({files::FileError::NoPath, 0});
        return;
    }
    writer->Post(
        [p, bytes = std::move(bytes), dir = stateDir, fs = fs] {
            if (auto r = files::CreateDirs(dir); !r.Ok()) return r;
            // The view refers to the bytes the job owns, so it stays valid for the whole write.
            return files::WriteFileAtomic(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                          *fs);
        },
        report);
}

void KeptFiles::PostScreenshot(const video::Image& img) {
    // Where it went, or was to go: the file, or its folder when that could
    // not be made. Told on the loop's thread, as every other save is.
    auto chosen = std::make_shared<std::filesystem::path>(shotDir);
    auto report = [this, chosen](const files::FileResult& r) {
        if (r.Ok()) {
            overlay->Say(ToastLine("SAVED " + places::UTF8FromPath(chosen->filename())));
            return;
        }
        const std::string why = files::Reason(r);
        (*log)(LogLevel::Error, "the screenshot could not be saved to " + places::UTF8FromPath(*chosen) + ": " + why);
        overlay->Say(ToastLine("SCREENSHOT FAILED: " + why));
    };
    if (shotDir.empty()) {
        report({files::FileError::NoPath, 0});
        return;
    }
    // Named by the time it was taken; a second one in the same second gets
    // a number. The picture is copied: the writer encodes and writes it.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // Stays as the name when the local time cannot be had.
    char stamp[32] = "screenshot";
    if (const std::tm* t = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", t);
    writer->Post(
        [dir = shotDir, stamp = std::string(stamp), pic = img, chosen, fs = fs] {
            if (auto r = files::CreateDirs(dir); !r.Ok()) return r;
            std::filesystem::path p;
            std::error_code ec;
            // Looked up inside the job rather than when posting, so a picture posted just before
            // can already be on disk. The first name has no number and the next ends in "-2".
            for (int n = 1; n < 100; n++) {
                char name[64];
                if (n == 1) {
                    std::snprintf(name, sizeof name, "quelbar-%s.png", stamp.c_str());
                } else {
                    std::snprintf(name, sizeof name, "quelbar-%s-%d.png", stamp.c_str(), n);
                }
                p = dir / name;
                if (!std::filesystem::exists(p, ec)) break;
            }
            *chosen = p;
            const video::PNGBytes png = video::EncodePNG(pic);
            if (!png.Ok()) return files::FileResult{files::FileError::Write, 0};
            return files::WriteFileAtomic(p, png.Bytes, *fs);
        },
        report);
}

}  // namespace cabinet
