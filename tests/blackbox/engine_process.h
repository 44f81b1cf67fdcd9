// Runs a real engine program as a child process connected through pipes, for
// the black-box tests: send command lines, read reply lines with a time-out,
// close the input, collect the exit code. Standard error is collected apart.
//
//   EngineProcess engine("avx2");                 // build/korvel-avx2
//   EngineProcess tool(path, directory, args);     // any program
//   engine.send("isready");
//   auto line = engine.read_line(5000);            // std::nullopt on time-out
//   auto lines = engine.read_until("readyok");     // every line up to it
//   engine.send("quit");
//   int code = engine.wait_exit();                 // -1 when it did not end
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel_test {

// Path of the program of a build ("vnni", "avx512", "sse41", "avx2").
inline std::string engine_path(const std::string& build) { return std::string(KORVEL_BIN_DIR) + "/korvel-" + build; }

class EngineProcess {
public:
    // Starts build/korvel-<build> with the given command-line arguments, in
    // the build directory (where the default network file lies).
    explicit EngineProcess(const std::string& build, const std::vector<std::string>& args = {}) {
        start(engine_path(build), KORVEL_BIN_DIR, args);
    }
    // Starts any program, in the given working directory (give the program
    // as an absolute path when the directory differs from the current one).
    EngineProcess(const std::string& program, const std::string& directory, const std::vector<std::string>& args) {
        start(program, directory, args);
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    ~EngineProcess() {
        close_input();
        if (pid_ > 0 && !exited_) {
            if (wait_exit(2000) == -1) {
                ::kill(pid_, SIGKILL);
                int status;
                ::waitpid(pid_, &status, 0);
            }
        }
        close_fd(out_fd_);
        close_fd(err_fd_);
    }

    bool started() const { return pid_ > 0; }

    // Writes text and a line feed to the engine's standard input.
    bool send(const std::string& text) { return send_raw(text + "\n"); }

    // Writes the bytes exactly as given (for CRLF or partial lines).
    bool send_raw(const std::string& bytes) {
        if (in_fd_ < 0) return false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(in_fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Ends the engine's standard input (end of input).
    void close_input() { close_fd(in_fd_); }

    // Next line of standard output without its line end, or nullopt when
    // none arrived within timeout_ms or the output ended.
    std::optional<std::string> read_line(int timeout_ms = 5000) {
        std::int64_t deadline = now_ms() + timeout_ms;
        for (;;) {
            std::size_t pos = out_buffer_.find('\n');
            if (pos != std::string::npos) {
                std::string line = out_buffer_.substr(0, pos);
                out_buffer_.erase(0, pos + 1);
                return line;
            }
            if (out_fd_ < 0) {
                if (out_buffer_.empty()) return std::nullopt;
                std::string rest;
                rest.swap(out_buffer_);
                return rest;
            }
            std::int64_t left = deadline - now_ms();
            if (left <= 0) return std::nullopt;
            pump(static_cast<int>(left));
        }
    }

    // Lines up to and including the first one for which stop() holds; the
    // last element is that line. Returns what was read so far (without a
    // matching line) on time-out; check with found_last().
    std::vector<std::string> read_until(const std::function<bool(const std::string&)>& stop,
                                        int timeout_ms = 10000) {
        std::vector<std::string> lines;
        std::int64_t deadline = now_ms() + timeout_ms;
        last_found_ = false;
        for (;;) {
            std::int64_t left = deadline - now_ms();
            auto line = read_line(left > 0 ? static_cast<int>(left) : 0);
            if (!line) return lines;
            lines.push_back(*line);
            if (stop(*line)) {
                last_found_ = true;
                return lines;
            }
        }
    }
    // Lines up to the first one that begins with prefix.
    std::vector<std::string> read_until(const std::string& prefix, int timeout_ms = 10000) {
        return read_until([&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }, timeout_ms);
    }
    bool found_last() const { return last_found_; }

    // Everything the engine wrote on standard output until it closed it (or
    // until timeout_ms), as lines.
    std::vector<std::string> read_all(int timeout_ms = 10000) {
        std::vector<std::string> lines;
        std::int64_t deadline = now_ms() + timeout_ms;
        for (;;) {
            std::int64_t left = deadline - now_ms();
            if (left <= 0) return lines;
            auto line = read_line(static_cast<int>(left));
            if (!line) return lines;
            lines.push_back(*line);
        }
    }

    // True when standard output stays silent for quiet_ms (nothing pending).
    bool silent_for(int quiet_ms) {
        if (!out_buffer_.empty()) return false;
        std::int64_t deadline = now_ms() + quiet_ms;
        while (out_fd_ >= 0) {
            std::int64_t left = deadline - now_ms();
            if (left <= 0) break;
            pump(static_cast<int>(left));
            if (!out_buffer_.empty()) return false;
        }
        return out_buffer_.empty();
    }

    // Standard error collected so far (reads what is pending first).
    const std::string& error_text() {
        pump(0);
        return err_buffer_;
    }

    // Waits for the engine to end: its exit code, 128 + signal number when a
    // signal ended it, -1 when it still runs after timeout_ms.
    int wait_exit(int timeout_ms = 10000) {
        if (exited_) return exit_code_;
        std::int64_t deadline = now_ms() + timeout_ms;
        for (;;) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                pump(0);
                return exit_code_;
            }
            if (r < 0) return -1;
            std::int64_t left = deadline - now_ms();
            if (left <= 0) return -1;
            // Keep draining the pipes so the engine never blocks on a write.
            if (out_fd_ >= 0 || err_fd_ >= 0)
                pump(static_cast<int>(left < 20 ? left : 20));
            else
                ::usleep(5000);
        }
    }

private:
    static std::int64_t now_ms() {
        struct timespec t;
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void start(const std::string& path, const std::string& directory, const std::vector<std::string>& args) {
        int in_pipe[2], out_pipe[2], err_pipe[2];
        if (::pipe2(in_pipe, O_CLOEXEC) != 0) return;
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) return;
        if (::pipe2(err_pipe, O_CLOEXEC) != 0) return;
        std::vector<std::string> owned;
        owned.push_back(path);
        owned.insert(owned.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : owned) argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in_pipe[0], 0);
            ::dup2(out_pipe[1], 1);
            ::dup2(err_pipe[1], 2);
            if (::chdir(directory.c_str()) != 0) ::_exit(126);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
        in_fd_ = in_pipe[1];
        out_fd_ = out_pipe[0];
        err_fd_ = err_pipe[0];
        // A test that writes to an engine that already ended must fail, not die.
        ::signal(SIGPIPE, SIG_IGN);
    }

    // Waits up to timeout_ms for data on either output pipe and buffers it.
    void pump(int timeout_ms) {
        struct pollfd fds[2];
        int n = 0;
        if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
        if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
        if (n == 0) return;
        int r = ::poll(fds, n, timeout_ms);
        if (r <= 0) return;
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int& fd = fds[i].fd == out_fd_ ? out_fd_ : err_fd_;
            std::string& buffer = fds[i].fd == out_fd_ ? out_buffer_ : err_buffer_;
            char chunk[65536];
            ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got > 0)
                buffer.append(chunk, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                close_fd(fd);
        }
    }

    pid_t pid_ = -1;
    int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string out_buffer_, err_buffer_;
    bool exited_ = false, last_found_ = false;
    int exit_code_ = -1;
};

// One whole session: starts the engine, writes input (as is) and closes the
// input, collects all output and the exit code.
struct SessionResult {
    std::vector<std::string> lines;
    std::string error_text;
    int exit_code;
};

inline SessionResult run_session(const std::string& build, const std::string& input,
                                 const std::vector<std::string>& args = {}, int timeout_ms = 20000,
                                 const std::string& working_directory = KORVEL_BIN_DIR) {
    EngineProcess engine(engine_path(build), working_directory, args);
    engine.send_raw(input);
    engine.close_input();
    SessionResult result;
    result.lines = engine.read_all(timeout_ms);
    result.exit_code = engine.wait_exit(timeout_ms);
    result.error_text = engine.error_text();
    return result;
}

// Why the program of a build cannot be run here (not built, or this
// processor lacks an extension of the build, as the processor gate says);
// empty when it can.
inline std::string engine_unavailable(const std::string& build) {
    if (::access(engine_path(build).c_str(), X_OK) != 0) return engine_path(build) + " was not built";
    EngineProcess gate(std::string(KORVEL_BIN_DIR) + "/gate", KORVEL_BIN_DIR, {build});
    std::vector<std::string> said = gate.read_all(10000);
    const int code = gate.wait_exit(10000);
    if (code == 0) return "";
    std::string why = said.empty() ? "" : said[0];
    return code == 77 ? why : "the processor gate failed on " + build + " (exit code " + std::to_string(code) + ") " + why;
}

}  // namespace korvel_test
