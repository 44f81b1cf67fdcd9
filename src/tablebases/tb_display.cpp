// The board display's tablebase lines.
#include <cstdio>

#include "board/move_text.h"
#include "board/position.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_moves.h"

// Prints nothing when the position has more men than the tables cover or still has castling
// rights. tb_start_lists must run before the probes, which generate moves. The DTM probe reuses s1
// after its WDL status is printed.
void tb_print_display_lines(Position* pos) {
    int men = popcount(pos->by_type[0]);
    if (tb_max_pieces < men || pos->current_record->castling_rights) return;
    tb_start_lists(pos);
    int s1, s2;
    int wdl = tb_wdl_probe(pos, &s1);
    int dtz = tb_dtz_probe(pos, &s2);
    std::printf("\nTablebases WDL: %4d (%d)\nTablebases DTZ: %4d (%d)", wdl, s1, dtz, s2);
    if (s1 != TB_STATUS_FAILED && wdl != 0) {
        int dtm = tb_dtm_probe(pos, wdl, &s1);
        char text[32];
        std::printf("\nTablebases DTM: %s (%d)", format_score(text, dtm), s1);
    }
}
