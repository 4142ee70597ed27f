#pragma once
// A file system for tests: every call goes to the machine's own, except the
// one chosen to fail the way a failing disk or a full file system makes it
// fail. Lets the tests see what a save does at each step that can go wrong,
// as root too, where permission bits stop nothing.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "files/files.h"

namespace testfs {

enum class Call : std::uint8_t { None, OpenRead, CreateNew, Create, Read, ReadAt, Size, Write, WriteAt, Sync, Close, Replace, SyncDir, Remove, Lock };

class FaultyFiles final : public files::FileSystem {
public:
    Call Fail = Call::None;   // the call that fails
    int Code = EIO;           // the error it fails with
    std::size_t Room = 0;     // Write only: bytes still written before the failure, the last of them by a short write
    int Skip = 0;             // calls of that kind let through before the failures start
    int Failed = 0;           // failures given, to see that the fault was reached

    files::SysResult OpenRead(const std::filesystem::path& p) override {
        if (fails(Call::OpenRead)) return failure();
        return sys().OpenRead(p);
    }
    files::SysResult CreateNew(const std::filesystem::path& p) override {
        if (fails(Call::CreateNew)) return failure();
        return sys().CreateNew(p);
    }
    files::SysResult Create(const std::filesystem::path& p) override {
        if (fails(Call::Create)) return failure();
        return sys().Create(p);
    }
    files::SysResult Read(Handle h, char* buf, std::size_t n) override {
        if (fails(Call::Read)) return failure();
        return sys().Read(h, buf, n);
    }
    files::SysResult ReadAt(Handle h, std::int64_t offset, char* buf, std::size_t n) override {
        if (fails(Call::ReadAt)) return failure();
        return sys().ReadAt(h, offset, buf, n);
    }
    files::SysResult Size(Handle h) override {
        if (fails(Call::Size)) return failure();
        return sys().Size(h);
    }
    files::SysResult Write(Handle h, const char* buf, std::size_t n) override {
        if (Fail != Call::Write) return sys().Write(h, buf, n);
        if (Room == 0) return failure();
        const files::SysResult r = sys().Write(h, buf, n < Room ? n : Room);
        if (r.Ok()) Room -= static_cast<std::size_t>(r.N);
        return r;
    }
    files::SysResult WriteAt(Handle h, std::int64_t offset, const char* buf, std::size_t n) override {
        if (fails(Call::WriteAt)) return failure();
        return sys().WriteAt(h, offset, buf, n);
    }
    files::SysResult Sync(Handle h) override {
        if (fails(Call::Sync)) return failure();
        return sys().Sync(h);
    }
    files::SysResult Close(Handle h) override {
        // The descriptor is released even when close reports an error.
        const files::SysResult r = sys().Close(h);
        if (fails(Call::Close)) return failure();
        return r;
    }
    files::SysResult Replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (fails(Call::Replace)) return failure();
        return sys().Replace(from, to);
    }
    files::SysResult SyncDir(const std::filesystem::path& dir) override {
        if (fails(Call::SyncDir)) return failure();
        return sys().SyncDir(dir);
    }
    files::SysResult Remove(const std::filesystem::path& p) override {
        if (fails(Call::Remove)) return failure();
        return sys().Remove(p);
    }
    files::SysResult Lock(const std::filesystem::path& p) override {
        if (fails(Call::Lock)) return failure();
        return sys().Lock(p);
    }

private:
    static files::FileSystem& sys() { return files::SystemFiles(); }
    bool fails(Call c) {
        if (c != Fail) return false;
        if (Skip > 0) {
            Skip--;
            return false;
        }
        return true;
    }
    files::SysResult failure() {
        Failed++;
        return {0, Code};
    }
};

}  // namespace testfs
