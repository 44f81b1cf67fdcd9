// Start-up steps shared by every build's bitboard table fill.
#pragma once

// Masks, distances and step attacks (everything that needs no slider table).
void init_step_tables();
// Slider rows of empty_board_attacks, line_mask and path_mask (after the
// build's slider lookups are filled).
void init_line_tables();
