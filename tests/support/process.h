#pragma once
// Runs a command line through the shell for end-to-end tests, capturing its
// exit status and everything it printed.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "support/file_bytes.h"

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
    std::string s = testfs::ReadBytes(p);
#ifdef _WIN32
    // The C runtime writes the standard streams in text mode: each line
    // ends in CR LF there, and the tests compare lines as the program wrote them.
    std::string lf;
    for (std::size_t i = 0; i < s.size(); i++)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) lf += s[i];
    s = std::move(lf);
#endif
    return s;
}

#ifdef _WIN32
// cmd.exe has no "NAME=value program" form: the variables ("NAME=value" or
// NAME="value" with spaces, separated by spaces; an empty value removes the
// variable) are set in this process for the child to inherit, and put back
// as they were when it has run.
class scopedEnv {
public:
    explicit scopedEnv(const std::string& env) {
        std::size_t i = 0;
        while (i < env.size()) {
            while (i < env.size() && env[i] == ' ') i++;
            const std::size_t eq = env.find('=', i);
            if (i >= env.size() || eq == std::string::npos) break;
            const std::string name = env.substr(i, eq - i);
            std::string value;
            i = eq + 1;
            if (i < env.size() && env[i] == '"') {
                const std::size_t end = env.find('"', i + 1);
                value = env.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
                i = end == std::string::npos ? env.size() : end + 1;
            } else {
                const std::size_t end = env.find(' ', i);
                value = env.substr(i, end == std::string::npos ? std::string::npos : end - i);
                i = end == std::string::npos ? env.size() : end;
            }
            const char* old = std::getenv(name.c_str());
            saved.push_back({name, old ? old : ""});
            _putenv_s(name.c_str(), value.c_str());
        }
    }
    scopedEnv(const scopedEnv&) = delete;
    scopedEnv& operator=(const scopedEnv&) = delete;
    ~scopedEnv() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) _putenv_s(it->first.c_str(), it->second.c_str());
    }

private:
    std::vector<std::pair<std::string, std::string>> saved;
};
#endif

// Runs "env program args" through the shell, standard output to out.log in
// dir and standard error to err (when set) or with it.
inline result runLogged(const std::filesystem::path& dir, const std::string& env, const std::string& program,
                        const std::string& args, const std::filesystem::path& err) {
    const auto log = dir / "run.log";
#ifdef _WIN32
    const scopedEnv vars(env);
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
    r.Out = readText(log);
    if (!err.empty()) r.Err = readText(err);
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


}  // namespace testproc
