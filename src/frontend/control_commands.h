#pragma once

// Handlers of the command loop for the commands that drive the worker pool
// and the search memory. All run on the main thread.

// isready: apply pending settings (they wait while a search runs), then
// "readyok" at once.
void uci_isready();
// ucinewgame: apply pending settings, then the new-game reset (pending
// until the search is over when one runs).
void uci_ucinewgame();
// stop and quit: when a search runs, raise stop_requested and wake a lead
// that sleeps after a ponder or infinite search.
void stop_running_search();
// ponderhit: leave ponder mode; stop when the time is already used up or
// the lead sleeps.
void uci_ponderhit();
// End of the loop: wait until a running search has printed its bestmove.
void collect_running_search();
