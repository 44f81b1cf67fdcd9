/*
 * Runs a child program with its standard input, output and error on pipes, and exchanges lines of
 * text with it under time limits. start() forks the program and keeps the parent's pipe ends;
 * pump() is where both output pipes are read, each into its own buffer. The reading methods take
 * lines from the output buffer and call pump() until a deadline passes. A descriptor of -1 marks a
 * closed stream, and that is how they learn that no more output will come. The exit status is
 * collected once and remembered.
 */
#include "process/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace korvel_common {

namespace {

// The monotonic clock does not jump when the system time is set, so deadlines computed from it
// hold.
std::int64_t now_ms() {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Works on the caller's variable and leaves -1 there, so a second call does nothing.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

EngineProcess::EngineProcess(const std::string& program, const std::string& directory,
                             const std::vector<std::string>& args) {
    start(program, directory, args);
}

EngineProcess::~EngineProcess() {
    // End of input is the request to quit. The program then has 2000 ms before SIGKILL, and the
    // last waitpid() reaps it so that no zombie stays. The output pipes are closed afterwards
    // because wait_exit() still drains them.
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

// One write() may take only part of the bytes, so the loop goes on from where it stopped. On
// false, some of the bytes may already have been sent.
bool EngineProcess::send_raw(const std::string& bytes) {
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

void EngineProcess::close_input() { close_fd(in_fd_); }

std::optional<std::string> EngineProcess::read_line(int timeout_ms) {
    std::int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        std::size_t pos = out_buffer_.find('\n');
        if (pos != std::string::npos) {
            std::string line = out_buffer_.substr(0, pos);
            out_buffer_.erase(0, pos + 1);
            return line;
        }
        // After the end of output, text without a final newline is returned once as a last line;
        // later calls get nullopt.
        if (out_fd_ < 0) {
            if (out_buffer_.empty()) return std::nullopt;
            std::string rest;
            rest.swap(out_buffer_);
            return rest;
        }
        std::int64_t left = deadline - now_ms();
        // A complete buffered line is returned even with a timeout of 0, but the pipe is not read
        // then. An unfinished line stays in the buffer for the next call.
        if (left <= 0) return std::nullopt;
        pump(static_cast<int>(left));
    }
}

std::vector<std::string> EngineProcess::read_until(const std::function<bool(const std::string&)>& stop,
                                                   int timeout_ms) {
    std::vector<std::string> lines;
    // One deadline covers all the lines: with 1000 ms, a first line after 300 ms leaves 700 ms for
    // the rest. last_found_ tells a match from a timeout or the end of output, since the lines
    // come back either way.
    std::int64_t deadline = now_ms() + timeout_ms;
    last_found_ = false;
    for (;;) {
        std::int64_t left = deadline - now_ms();
        // Once time is up, a timeout of 0 still hands out the complete lines already buffered, so
        // a stop line among them is found.
        auto line = read_line(left > 0 ? static_cast<int>(left) : 0);
        if (!line) return lines;
        lines.push_back(*line);
        if (stop(*line)) {
            last_found_ = true;
            return lines;
        }
    }
}

std::vector<std::string> EngineProcess::read_until(const std::string& prefix, int timeout_ms) {
    return read_until([&](const std::string& l) { return l.starts_with(prefix); }, timeout_ms);
}

std::vector<std::string> EngineProcess::read_all(int timeout_ms) {
    std::vector<std::string> lines;
    std::int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        std::int64_t left = deadline - now_ms();
        // Unlike read_until(), this ends at the deadline even when complete lines are buffered;
        // they stay for the next reader.
        if (left <= 0) return lines;
        auto line = read_line(static_cast<int>(left));
        if (!line) return lines;
        lines.push_back(*line);
    }
}

// Even part of a line counts as output, and so does text buffered before the call. Error text may
// wake pump() early but does not count, so the loop waits out the remaining time. Closed output
// ends the wait at once.
bool EngineProcess::silent_for(int quiet_ms) {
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

const std::string& EngineProcess::error_text() {
    // Takes in what is waiting, at most one chunk, without blocking. The returned reference is to
    // the live buffer, which later reads extend.
    pump(0);
    return err_buffer_;
}

int EngineProcess::wait_exit(int timeout_ms) {
    // A reaped process cannot be waited for again, so later calls answer from the stored code.
    if (exited_) return exit_code_;
    std::int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            // A death by signal is reported as shells do: SIGKILL, signal 9, gives 137.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pump(0);
            return exit_code_;
        }
        if (r < 0) return -1;
        std::int64_t left = deadline - now_ms();
        if (left <= 0) return -1;
        // Keep draining the pipes so the program never blocks on a write.
        if (out_fd_ >= 0 || err_fd_ >= 0)
            pump(static_cast<int>(left < 20 ? left : 20));
        else
            ::usleep(5000);
    }
}

void EngineProcess::start(const std::string& path, const std::string& directory,
                          const std::vector<std::string>& args) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // O_CLOEXEC keeps these descriptors out of other programs started later. A stray copy of the
    // input's write end would keep this program from seeing end of input. The copies dup2() makes
    // in the child lack the flag and survive execv().
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return;
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return;
    // execv() wants mutable, null-terminated strings. All of them are gathered before pointers are
    // taken, since growing the vector would move them.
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
        // The directory changes first, so a relative program path is looked up from there. Exit
        // code 126 means the directory failed, 127 the program. _exit() avoids flushing stdio
        // buffers copied from the parent.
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
    // A caller that writes to a program that already ended must see the
    // write fail, not die.
    ::signal(SIGPIPE, SIG_IGN);
}

// Waits once and reads at most one chunk from each ready pipe. It may return early or with
// nothing, so callers loop on their own deadline.
void EngineProcess::pump(int timeout_ms) {
    struct pollfd fds[2];
    int n = 0;
    if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
    if (n == 0) return;
    int r = ::poll(fds, n, timeout_ms);
    if (r <= 0) return;
    for (int i = 0; i < n; ++i) {
        // POLLHUP can come while data is still waiting, so the pipe is read until read() returns 0
        // and only then closed.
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

// Returns the second word: in "bestmove e2e4 ponder e7e5" the blanks at 8 and 13 give 13 - 8 - 1 =
// 4 characters, "e2e4". The first word is not checked, and a line without a blank gives an empty
// string.
std::string bestmove_word(const std::string& line) {
    std::size_t start = line.find(' ');
    if (start == std::string::npos) return "";
    std::size_t end = line.find(' ', start + 1);
    return line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

}  // namespace korvel_common
