#pragma once
// The files the cabinet keeps in the configuration folder: settings.json,
// stats.json, the save-state slots and the screenshots. They are written on
// the background writer's thread (a save is an fsync or two, tens of
// milliseconds on a slow disk); what a write found comes back to the tick
// thread as a toast. A failed save of the settings or the statistics is told
// once, in words, until a save works again, and is tried again at the next
// periodic save. While a recording plays back nothing is saved.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/log.h"
#include "cabinet/overlay.h"
#include "cabinet/settings.h"
#include "cabinet/writer.h"
#include "files/files.h"
#include "stats/stats.h"
#include "video/image.h"

namespace cabinet {

class KeptFiles {
public:
    // The files in dir (empty: none is read or written); settings.json only
    // with keepSettings. What the writes find is told on overlay.
    // The lines for the log go to log, on the tick's thread.
    KeptFiles(const std::filesystem::path& dir, bool keepSettings, files::FileSystem& fs, Overlay& overlay,
              const LogSink& log);
    KeptFiles(const KeptFiles&) = delete;
    KeptFiles& operator=(const KeptFiles&) = delete;

    // settings.json as it is at start (the defaults where there is none).
    // The settings as stored, or their defaults; problems gets what of the
    // player's controls could not be taken (empty when all was).
    Settings ReadSettings(std::string& problems);
    // stats.json into the tracker, which keeps what it found.
    void LoadStats(stats::Tracker& tr);
    // The message for the start when either file was found damaged (it is
    // kept aside by the first save over it); empty when neither was.
    std::string DamagedAtStart(const stats::Tracker& tr) const;

    // Hands a copy of the settings to the writer.
    void PostSettings(const Settings& s);
    // Hands the statistics counted since the last save to the writer, to be
    // added to what the file holds then; nothing when there are none.
    void PostStats(stats::Tracker& tr);
    // Makes c the all-time statistics, in the tracker and in stats.json,
    // at once (after every write handed over before): what was counted so
    // far is replaced, saved or not. On failure nothing changes. Refused
    // while a recording plays back, which saves nothing.
    files::FileResult ReplaceStats(stats::Tracker& tr, const stats::Counts& c);
    // The periodic save: the statistics, and the settings again if their
    // last save failed.
    void PostPeriodic(stats::Tracker& tr);

    // The file of save-state slot n of the ROM set romID; empty without files.
    std::filesystem::path SlotPath(std::uint32_t romID, std::int64_t n) const;
    // Writes a state file's bytes to slot n's file; the toast tells how it went.
    void PostState(std::uint32_t romID, std::int64_t n, std::vector<std::uint8_t> bytes);
    // Writes the picture as a PNG named by the time; the toast names it.
    void PostScreenshot(const video::Image& img);

    // On while a recording plays back: see Cabinet::Replaying.
    void Replaying(bool on, stats::Tracker& tr);

    // Delivers what the writes finished since the last call found.
    void Poll() { writer->Poll(); }
    // Waits for every write handed over, then delivers what they found.
    void Wait() { writer->Wait(); }

private:
    // How one file's saves have gone lately, so that a failure that lasts is
    // told once, not at every attempt.
    struct saveWatch {
        bool Failing = false;
    };
    void saveEnded(saveWatch& w, std::string_view toastWhat, std::string_view logWhat,
                   const std::filesystem::path& path, const files::FileResult& r);

    std::filesystem::path settingsPath, statsPath, stateDir, shotDir;  // empty: that file is not kept
    files::FileSystem* fs;
    Overlay* overlay;
    const LogSink* log;
    files::StartFile settingsFile;  // settings.json as found at start (the tracker keeps stats.json's)
    saveWatch settingsSaves, statsSaves;
    Settings lastSettings;         // what the last settings save wrote, or tried to
    bool settingsUnsaved = false;  // the last settings save failed
    bool replaying = false;
    stats::Tracker::Record beforeReplay;  // the tracker's all-time record when a playback began
    // Last, so that it is the first to go: its jobs refer to the start
    // records above (and the tracker's), and it finishes them before it stops.
    std::unique_ptr<Writer> writer;
};

}  // namespace cabinet
