// Runs a program (an engine, a tool) as a child process connected through
// pipes: send command lines, read reply lines with a time-out, close the
// input, collect the exit code. Standard error is collected apart. The match
// tool, self-play and the black-box tests start engines with it.
//
//   EngineProcess engine("/path/korvel-avx2", "/path", {});  // program, working directory, arguments
//   engine.send("isready");
//   auto line = engine.read_line(5000);            // std::nullopt on time-out
//   auto lines = engine.read_until("readyok");     // every line up to it
//   engine.send("quit");
//   int code = engine.wait_exit();                 // -1 when it did not end
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel_common {

class EngineProcess {
public:
    // Starts the program in the given working directory (give the program
    // as an absolute path when the directory differs from the current one).
    EngineProcess(const std::string& program, const std::string& directory, const std::vector<std::string>& args);
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    // Closes the input and waits a little for the program to end, then kills it.
    ~EngineProcess();

    bool started() const { return pid_ > 0; }

    // Writes text and a line feed to the program's standard input.
    bool send(const std::string& text) { return send_raw(text + "\n"); }
    // Writes the bytes exactly as given (for CRLF or partial lines).
    bool send_raw(const std::string& bytes);
    // Ends the program's standard input (end of input).
    void close_input();

    // Next line of standard output without its line end, or nullopt when
    // none arrived within timeout_ms or the output ended.
    std::optional<std::string> read_line(int timeout_ms = 5000);

    // Lines up to and including the first one for which stop() holds; the
    // last element is that line. Returns what was read so far (without a
    // matching line) on time-out; check with found_last().
    std::vector<std::string> read_until(const std::function<bool(const std::string&)>& stop, int timeout_ms = 10000);
    // Lines up to the first one that begins with prefix.
    std::vector<std::string> read_until(const std::string& prefix, int timeout_ms = 10000);
    bool found_last() const { return last_found_; }

    // Everything the program wrote on standard output until it closed it (or
    // until timeout_ms), as lines.
    std::vector<std::string> read_all(int timeout_ms = 10000);

    // True when standard output stays silent for quiet_ms (nothing pending).
    bool silent_for(int quiet_ms);

    // Standard error collected so far (reads what is pending first).
    const std::string& error_text();

    // Waits for the program to end: its exit code, 128 + signal number when
    // a signal ended it, -1 when it still runs after timeout_ms.
    int wait_exit(int timeout_ms = 10000);

private:
    void start(const std::string& path, const std::string& directory, const std::vector<std::string>& args);
    // Waits up to timeout_ms for data on either output pipe and buffers it.
    void pump(int timeout_ms);

    pid_t pid_ = -1;
    int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string out_buffer_, err_buffer_;
    bool exited_ = false, last_found_ = false;
    int exit_code_ = -1;
};

// The move word of a "bestmove ..." line ("" when there is none).
std::string bestmove_word(const std::string& line);

}  // namespace korvel_common
