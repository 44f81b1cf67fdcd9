/*
 * Counts leaves by depth-first recursion, stacking each ply's move list in one shared buffer.
 */
#include "board/perft.h"

std::uint64_t perft_count(Position* pos, int depth) {
    PlyRecord* r = pos->current_record;
    ScoredMove* list = (r - 1)->list_end;
    ScoredMove* end = generate_legal_moves(pos, list);
    // The child call starts its list here, so unvisited moves survive.
    r->list_end = end;
    std::uint64_t total = 0;
    for (ScoredMove* p = list; p != end; ++p) {
        Move m = p->move;
        make_move(pos, m, move_gives_check_quick(pos, r, m));
        // The child's list length is its leaf count.
        if (depth == 2) {
            ScoredMove* child = end;
            total += std::uint64_t(generate_legal_moves(pos, child) - child);
        } else {
            total += perft_count(pos, depth - 1);
        }
        unmake_move(pos, m);
    }
    return total;
}
