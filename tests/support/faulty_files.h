#pragma once
// A file system for tests: every call goes to the machine's own, except the
// one chosen to fail the way a failing disk or a full file system makes it
// fail. Lets the tests see what a save does at each step that can go wrong,
// as root too, where permission bits stop nothing.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "stats/atomic_file.h"

namespace testfs {

enum class Call : std::uint8_t { None, OpenRead, CreateNew, Read, Write, Sync, Close, Replace, SyncDir, Remove };

class FaultyFiles final : public stats::FileSystem {
public:
    Call Fail = Call::None;   // the call that fails
    int Code = EIO;           // the error it fails with
    std::size_t Room = 0;     // Write only: bytes still written before the failure, the last of them by a short write
    int Skip = 0;             // calls of that kind let through before the failures start
    int Failed = 0;           // failures given, to see that the fault was reached

    stats::SysResult OpenRead(const std::filesystem::path& p) override {
        if (fails(Call::OpenRead)) return failure();
        return sys().OpenRead(p);
    }
    stats::SysResult CreateNew(const std::filesystem::path& p) override {
        if (fails(Call::CreateNew)) return failure();
        return sys().CreateNew(p);
    }
    stats::SysResult Read(Handle h, char* buf, std::size_t n) override {
        if (fails(Call::Read)) return failure();
        return sys().Read(h, buf, n);
    }
    stats::SysResult Write(Handle h, const char* buf, std::size_t n) override {
        if (Fail != Call::Write) return sys().Write(h, buf, n);
        if (Room == 0) return failure();
        const stats::SysResult r = sys().Write(h, buf, n < Room ? n : Room);
        if (r.Ok()) Room -= static_cast<std::size_t>(r.N);
        return r;
    }
    stats::SysResult Sync(Handle h) override {
        if (fails(Call::Sync)) return failure();
        return sys().Sync(h);
    }
    stats::SysResult Close(Handle h) override {
        // The descriptor is released even when close reports an error.
        const stats::SysResult r = sys().Close(h);
        if (fails(Call::Close)) return failure();
        return r;
    }
    stats::SysResult Replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (fails(Call::Replace)) return failure();
        return sys().Replace(from, to);
    }
    stats::SysResult SyncDir(const std::filesystem::path& dir) override {
        if (fails(Call::SyncDir)) return failure();
        return sys().SyncDir(dir);
    }
    stats::SysResult Remove(const std::filesystem::path& p) override {
        if (fails(Call::Remove)) return failure();
        return sys().Remove(p);
    }

private:
    static stats::FileSystem& sys() { return stats::SystemFiles(); }
    bool fails(Call c) {
        if (c != Fail) return false;
        if (Skip > 0) {
            Skip--;
            return false;
        }
        return true;
    }
    stats::SysResult failure() {
        Failed++;
        return {0, Code};
    }
};

}  // namespace testfs
