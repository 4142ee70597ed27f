#pragma once
// Runs a command line through the shell for end-to-end tests, capturing its
// exit status and everything it printed.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace testproc {

struct result {
    int Status = -1;
    std::string Out;  // standard output and standard error together (RunApart: standard output alone)
    std::string Err;  // RunApart: standard error
};

// std::system, whose command line on Windows goes to cmd.exe /c. That strips
// the first and the last quote of a line starting with one, so a line that
// quotes its program and a file gets a pair of quotes around it all.
inline int Shell(const std::string& cmd) {
#ifdef _WIN32
    return std::system(("\"" + cmd + "\"").c_str());
#else
    return std::system(cmd.c_str());
#endif
}

inline std::string readText(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Text as the program wrote it, with Windows' line ends made plain ones.
inline std::string plainLines(std::string s) {
#ifdef _WIN32
    std::erase(s, '\r');
#endif
    return s;
}

// Runs "env program args" through the shell, standard output to out.log in
// dir and standard error to err (when set) or with it. The environment
// (NAME=value ...) is for POSIX shells: on Windows, whose programs find their
// places through the system rather than HOME or DISPLAY, it is left out.
inline result runLogged(const std::filesystem::path& dir, const std::string& env, const std::string& program,
                        const std::string& args, const std::filesystem::path& err) {
    const auto log = dir / "run.log";
#ifdef _WIN32
    (void)env;
    std::string cmd = "\"";
#else
    std::string cmd = env.empty() ? "\"" : env + " \"";
#endif
    cmd += program;
    cmd += "\" ";
    cmd += args;
    cmd += " > \"";
    cmd += log.string();
    cmd += err.empty() ? "\" 2>&1" : "\" 2> \"" + err.string() + "\"";
    const int raw = Shell(cmd);
    result r;
#ifdef _WIN32
    r.Status = raw;
#else
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.Out = plainLines(readText(log));
    if (!err.empty()) r.Err = plainLines(readText(err));
    return r;
}

// Runs "program args", with its output collected in a log file inside dir.
inline result Run(const std::filesystem::path& dir, const std::string& program, const std::string& args) {
    return runLogged(dir, "", program, args, {});
}

// The same with the two streams kept apart, and env ("NAME=value ...", in
// the shell's syntax, may be empty) set for the program.
inline result RunApart(const std::filesystem::path& dir, const std::string& program, const std::string& args,
                       const std::string& env = "") {
    return runLogged(dir, env, program, args, dir / "err.log");
}

// A path in double quotes, for a command line.
inline std::string Quoted(const std::filesystem::path& p) {
    std::string q = "\"";
    q += p.string();
    q += '"';
    return q;
}

inline std::vector<std::uint8_t> Bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

}  // namespace testproc
