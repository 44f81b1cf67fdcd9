// Plays fast games of the engine against itself through its pipes and
// reports time forfeits and the largest overshoot of the planned maximum
// time of a move.
//
//   selfplay [build] [games] [base ms] [increment ms] [moves to go] [threads]
// run in the build directory (it starts ./korvel-<build>):
//   cd build && tools/selfplay avx2 20 1000 10     (1 s + 10 ms)
//   cd build && tools/selfplay avx2 4 10000 0 40   (10 s for 40 moves)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/position.h"
#include "board/start_up.h"
#include "frontend/uci_text.h"
#include "process/engine_process.h"
#include "search/limits.h"
#include "search/time_plan.h"

namespace {

using Clock = std::chrono::steady_clock;

// Running totals for the whole session: play_game adds to them through a reference, and main
// prints them and derives the exit status.
struct Totals {
    int games = 0;
    int forfeits = 0;
    int moves = 0;
    // Starts far below zero so that the first move replaces it even when it stays inside its plan:
    // 40 ms used of a maximum of 250 gives -210.
    long long worst_overshoot = -1000000;  // elapsed minus planned maximum
    long long worst_elapsed_share = 0;     // per mille of the clock used by one move
    char worst_move[160] = "";             // the move with the largest overshoot
};

// Planned maximum of the engine for this clock, computed with the engine's
// own plan and its default options (overhead 10 ms, slow mover 100).
int planned_maximum(int time, int inc, int movestogo, int game_ply, int threads) {
    // The limits are global, so they are reset before each plan. Both sides get the same time and
    // increment, so the plan does not depend on who is to move.
    go_limits = GoLimits{};
    go_limits.time[0] = time;
    go_limits.time[1] = time;
    go_limits.inc[0] = inc;
    go_limits.inc[1] = inc;
    go_limits.movestogo = movestogo;
    ClockPlanSettings in{10, 100, 0, 0, threads};
    plan_move_time_with(0, game_ply, in);
    return clock_plan.maximum;
}

// Plays one game between two processes of the same build. The local position is the arbiter: it
// finds mates and draws, checks each reply and supplies the ply for the time plan.
void play_game(const std::string& build, int base, int inc, int movestogo, int threads, int game_no, Totals& t) {
    const std::string program = "./korvel-" + build;
    korvel_common::EngineProcess engines[2] = {korvel_common::EngineProcess(program, ".", {}),
                                               korvel_common::EngineProcess(program, ".", {})};
    for (auto& e : engines) {
        e.send("setoption name Threads value " + std::to_string(threads));
        e.send("ucinewgame");
        e.send("isready");
        // Waiting here keeps start-up and thread creation off the game clock.
        e.read_until("readyok", 20000);
    }
    std::vector<PlyRecord> records(1200);
    Position pos{};
    pos.current_record = &records[0];
    set_position(&pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0);
    std::string moves;
    long long clock[2] = {base, base};
    int to_go[2] = {movestogo, movestogo};
    const char* result = "draw by move limit";
    // If the loop runs out, result keeps its initial text.
    for (int ply = 0; ply < 400; ++ply) {
        ScoredMove list[MAX_MOVES];
        // An unmoved end pointer means an empty list. This comes before the fifty-move test, so a
        // mate delivered on the hundredth half-move still counts as mate.
        if (generate_legal_moves(&pos, list) == list) {
            result = pos.current_record->checkers ? "checkmate" : "stalemate";
            break;
        }
        if (pos.current_record->fifty_move_counter >= 100) {
            result = "fifty moves";
            break;
        }
        int us = pos.side_to_move;
        auto& e = engines[us];
        std::string go = "go wtime " + std::to_string(clock[0]) + " btime " + std::to_string(clock[1]) + " winc " +
                         std::to_string(inc) + " binc " + std::to_string(inc);
        if (movestogo) go += " movestogo " + std::to_string(to_go[us]);
        int maximum = planned_maximum(static_cast<int>(clock[us]), inc, movestogo ? to_go[us] : 0, pos.game_ply, threads);
        // The whole game is resent every turn. Each word in moves carries its own leading space,
        // giving "position startpos moves e2e4 e7e5".
        e.send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
        auto start = Clock::now();
        e.send(go);
        // The wait runs 5 seconds past the clock, so a late reply is still measured and reported
        // as a time forfeit, not as a missing one.
        std::vector<std::string> lines = e.read_until("bestmove", static_cast<int>(clock[us]) + 5000);
        long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (!e.found_last()) {
            std::printf("game %d: no bestmove from %s\n", game_no, us ? "black" : "white");
            ++t.forfeits;
            result = "no reply";
            break;
        }
        t.moves += 1;
        if (elapsed - maximum > t.worst_overshoot) {
            t.worst_overshoot = elapsed - maximum;
            std::snprintf(t.worst_move, sizeof t.worst_move,
                          "game %d ply %d: clock %lld ms, moves to go %d, planned maximum %d ms, used %lld ms", game_no,
                          ply, clock[us], movestogo ? to_go[us] : 0, maximum, elapsed);
        }
        // 50 ms of a 1000 ms clock is 50 per mille. The clock can be exactly 0 here, since using
        // it up without an increment is no forfeit, hence the guard against dividing by zero.
        if (clock[us] > 0 && elapsed * 1000 / clock[us] > t.worst_elapsed_share)
            t.worst_elapsed_share = elapsed * 1000 / clock[us];
        clock[us] -= elapsed;
        // Tested before the increment is added: with 1000 ms left and 10 ms increment, a move of
        // 1005 ms loses.
        if (clock[us] < 0) {
            std::printf("game %d: %s forfeits on time at ply %d (used %lld ms)\n", game_no, us ? "black" : "white",
                        ply, elapsed);
            ++t.forfeits;
            result = "time forfeit";
            break;
        }
        clock[us] += inc;
        // With 40 moves to go, the fortieth move brings the counter to 0; it restarts at 40 and
        // the base time is added to whatever is left.
        if (movestogo && --to_go[us] == 0) {
            to_go[us] = movestogo;
            clock[us] += base;
        }
        const std::string word = korvel_common::bestmove_word(lines.back());
        char text[16];
        std::snprintf(text, sizeof text, "%s", word.c_str());
        Move m = parse_move(&pos, text);
        // Zero means the reply matched no legal move; it counts as a forfeit too.
        if (m == 0) {
            std::printf("game %d: illegal move %s\n", game_no, word.c_str());
            result = "illegal move";
            ++t.forfeits;
            break;
        }
        if (pos.current_record - &records[0] > 1000) break;
        make_move(&pos, m, move_gives_check(&pos, pos.current_record, m));
        pos.game_ply++;
        moves += " " + word;
    }
    // Every way out of the loop leads here, so both processes are told to quit even after a
    // forfeit.
    for (auto& e : engines) {
        e.send("quit");
        e.wait_exit(5000);
    }
    ++t.games;
    std::printf("game %d: %s after %d plies\n", game_no, result, pos.game_ply);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string build = argc > 1 ? argv[1] : "avx2";
    int games = argc > 2 ? std::atoi(argv[2]) : 10;
    int base = argc > 3 ? std::atoi(argv[3]) : 1000;
    int inc = argc > 4 ? std::atoi(argv[4]) : 10;
    int movestogo = argc > 5 ? std::atoi(argv[5]) : 0;
    int threads = argc > 6 ? std::atoi(argv[6]) : 1;
    init_board_tables();
    Totals t;
    for (int g = 1; g <= games; ++g) play_game(build, base, inc, movestogo, threads, g, t);
    std::printf("games %d, moves %d, forfeits %d, largest overshoot of the planned maximum %lld ms, "
                "largest share of the clock for one move %lld permille\n",
                t.games, t.moves, t.forfeits, t.worst_overshoot, t.worst_elapsed_share);
    std::printf("largest overshoot at %s\n", t.worst_move);
    // Missing replies and illegal moves also fail the run; an overshoot alone does not.
    return t.forfeits == 0 ? 0 : 1;
}
