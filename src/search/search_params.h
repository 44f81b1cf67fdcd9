// The tuned margins, limits and depths of the search, in one place: the
// alpha-beta and quiescence searches, the history tables and the root's
// aspiration windows. Scores are in internal units (PAWN_SCORE_UNIT to the
// pawn), depths in plies. Every value here shapes the tree: a change shows in
// the bench node totals.
#pragma once

// Late-move reductions: a reduction is
// (table[depth] * table[move number] + REDUCTION_ROUNDING) / REDUCTION_SCALE,
// one ply more at a node that is not improving when the product exceeds
// REDUCTION_UNIMPROVING_PRODUCT.
constexpr int REDUCTION_SCALE = 1024;
constexpr int REDUCTION_ROUNDING = 503;
constexpr int REDUCTION_UNIMPROVING_PRODUCT = 915;

// Static evaluation after a null move: the parent's, negated, plus this.
constexpr int NULL_MOVE_EVAL_TEMPO = 56;

// Quiescence search: captures that cannot lift the stand-pat score plus
// this margin (plus the captured piece) over alpha are not searched; after
// QS_FUTILE_MOVE_LIMIT moves the non-checking captures are skipped; below
// QS_RECAPTURE_DEPTH the hash move is tried only if it recaptures.
constexpr int QS_FUTILITY_MARGIN = 155;
constexpr int QS_FUTILE_MOVE_LIMIT = 2;
constexpr int QS_RECAPTURE_DEPTH = -4;

// History of the previous move near the root, credited at a PV node of at
// least this depth.
constexpr int NEAR_ROOT_CREDIT_DEPTH = 12;

// No hash cut-off once the fifty-move counter has reached this many plies.
constexpr int HASH_CUTOFF_FIFTY_MOVE_LIMIT = 90;

// A tablebase result is stored this much deeper than the node, at most at
// TB_STORE_DEPTH_LIMIT.
constexpr int TB_STORE_DEPTH_BONUS = 6;
constexpr int TB_STORE_DEPTH_LIMIT = 245;

// The from-to history of the previous quiet move learns from the change of
// the static evaluation it caused: -EVAL_CHANGE_FACTOR per unit, within
// +-EVAL_CHANGE_LIMIT.
constexpr int EVAL_CHANGE_FACTOR = 19;
constexpr int EVAL_CHANGE_LIMIT = 1914;

// Razoring: at depth RAZOR_DEPTH or less, an evaluation below
// alpha - RAZOR_MARGIN - RAZOR_DEPTH_MARGIN * depth^2 is checked by quiescence.
constexpr int RAZOR_DEPTH = 4;
constexpr int RAZOR_MARGIN = 369;
constexpr int RAZOR_DEPTH_MARGIN = 254;

// Futility (reverse futility) pruning: at depth FUTILITY_DEPTH or less, an
// evaluation that beats beta by FUTILITY_MARGIN per ply (one ply less when
// improving), less the parent's history score / FUTILITY_HISTORY_DIVISOR,
// is returned.
constexpr int FUTILITY_DEPTH = 8;
constexpr int FUTILITY_MARGIN = 234;
constexpr int FUTILITY_HISTORY_DIVISOR = 256;

// Null move: tried when the parent's history score is at most
// NULL_MOVE_HISTORY_LIMIT and the static evaluation exceeds
// beta - NULL_MOVE_DEPTH_MARGIN * depth - NULL_MOVE_IMPROVING_MARGIN * improving
//      + NULL_MOVE_PV_MARGIN * pv + NULL_MOVE_MARGIN.
// Reduction: (NULL_MOVE_DEPTH_FACTOR * depth + NULL_MOVE_REDUCTION_BASE) / 256
// plus (eval - beta) / NULL_MOVE_EVAL_DIVISOR, that part at most
// NULL_MOVE_EVAL_REDUCTION_LIMIT. A cut-off is verified by a search from
// NULL_MOVE_VERIFY_DEPTH on, when beta is within the sure-win range.
constexpr int NULL_MOVE_HISTORY_LIMIT = 24184;
constexpr int NULL_MOVE_DEPTH_MARGIN = 24;
constexpr int NULL_MOVE_IMPROVING_MARGIN = 34;
constexpr int NULL_MOVE_PV_MARGIN = 162;
constexpr int NULL_MOVE_MARGIN = 158;
constexpr int NULL_MOVE_DEPTH_FACTOR = 68;
constexpr int NULL_MOVE_REDUCTION_BASE = 1062;
constexpr int NULL_MOVE_EVAL_DIVISOR = 190;
constexpr int NULL_MOVE_EVAL_REDUCTION_LIMIT = 3;
constexpr int NULL_MOVE_VERIFY_DEPTH = 14;

// Probcut: from PROBCUT_DEPTH on, a capture whose reduced search beats
// beta' = alpha + PROBCUT_MARGIN - PROBCUT_IMPROVING_MARGIN * improving
// ends the node; the search is PROBCUT_REDUCTION plies shallower.
constexpr int PROBCUT_DEPTH = 5;
constexpr int PROBCUT_MARGIN = 210;
constexpr int PROBCUT_IMPROVING_MARGIN = 44;
constexpr int PROBCUT_REDUCTION = 4;

// Internal iterative deepening: without a hash move, from IID_DEPTH on, at
// a PV node or where the static evaluation is within IID_EVAL_MARGIN of beta.
constexpr int IID_DEPTH = 6;
constexpr int IID_EVAL_MARGIN = 256;

// In check, a capturing hash move whose lower bound beats alpha by
// CHECK_PROBCUT_MARGIN ends the node, from CHECK_PROBCUT_DEPTH on.
constexpr int CHECK_PROBCUT_DEPTH = 4;
constexpr int CHECK_PROBCUT_MARGIN = 401;

// Shallow pruning in the move loop. Captures and checks: SEE at least
// -CAPTURE_SEE_MARGIN per ply. Quiet moves: both continuation histories
// negative at a reduced depth of CONTINUATION_PRUNE_DEPTH or less; futility
// at a reduced depth of QUIET_FUTILITY_DEPTH or less when
// eval + QUIET_FUTILITY_DEPTH_MARGIN * d + QUIET_FUTILITY_MARGIN <= alpha and
// the histories sum to at most QUIET_FUTILITY_HISTORY_LIMIT; SEE at least
// (min(d, QUIET_SEE_DEPTH_LIMIT) - QUIET_SEE_OFFSET) * d^2.
constexpr int CAPTURE_SEE_MARGIN = 218;
constexpr int CONTINUATION_PRUNE_DEPTH = 3;
constexpr int QUIET_FUTILITY_DEPTH = 6;
constexpr int QUIET_FUTILITY_DEPTH_MARGIN = 157;
constexpr int QUIET_FUTILITY_MARGIN = 174;
constexpr int QUIET_FUTILITY_HISTORY_LIMIT = 28254;
constexpr int QUIET_SEE_DEPTH_LIMIT = 18;
constexpr int QUIET_SEE_OFFSET = 30;

// Singular extension: from SINGULAR_DEPTH on, for a hash move whose lower
// bound is at most SINGULAR_ENTRY_SLACK plies shallower than the node; a
// non-PV move that fails the reduced search by SINGULAR_DOUBLE_MARGIN more
// is extended by two plies.
constexpr int SINGULAR_DEPTH = 7;
constexpr int SINGULAR_ENTRY_SLACK = 3;
constexpr int SINGULAR_DOUBLE_MARGIN = 140;

// Late-move reductions: one ply less after a parent that had tried more
// than LMR_PARENT_MOVE_COUNT moves; the history score (less
// LMR_HISTORY_OFFSET) changes the reduction by one ply per
// LMR_HISTORY_DIVISOR; at a PV node one ply less while fewer than
// LMR_ALPHA_RAISES raises of alpha happened, and one less where the static
// evaluation and the best score so far differ by more than LMR_EVAL_GAP.
constexpr int LMR_PARENT_MOVE_COUNT = 13;
constexpr int LMR_HISTORY_OFFSET = 4741;
constexpr int LMR_HISTORY_DIVISOR = 14790;
constexpr int LMR_ALPHA_RAISES = 4;
constexpr int LMR_EVAL_GAP = 250;

// A quiet cut-off that beats beta by more than this earns the next depth's
// history bonus.
constexpr int HISTORY_BONUS_MARGIN = 126;

// History tables: each update moves an entry by the bonus, damped so that it
// stays within +-divisor.
constexpr int FROM_TO_DIVISOR = 13365;
constexpr int NEAR_ROOT_DIVISOR = 10692;
constexpr int CAPTURE_DIVISOR = 10692;
constexpr int CONTINUATION_DIVISOR = 29952;

// History bonus for a depth d: up to HISTORY_BONUS_LAST_DEPTH it is
// HISTORY_BONUS_SQUARE * d^2 + HISTORY_BONUS_LINEAR * d - HISTORY_BONUS_OFFSET,
// deeper HISTORY_BONUS_DEEP.
constexpr int HISTORY_BONUS_SQUARE = 6;
constexpr int HISTORY_BONUS_LINEAR = 231;
constexpr int HISTORY_BONUS_OFFSET = 206;
constexpr int HISTORY_BONUS_LAST_DEPTH = 14;
constexpr int HISTORY_BONUS_DEEP = 66;

// A quiet cut-off near the root (ply NEAR_ROOT_CUTOFF_LAST_PLY or less) of
// at least NEAR_ROOT_CUTOFF_DEPTH also earns the near-root history the bonus
// of NEAR_ROOT_CUTOFF_BONUS_CUT plies less.
constexpr int NEAR_ROOT_CUTOFF_DEPTH = 12;
constexpr int NEAR_ROOT_CUTOFF_LAST_PLY = 3;
constexpr int NEAR_ROOT_CUTOFF_BONUS_CUT = 7;

// Late-move reduction table: entry i is
// (REDUCTION_WORKERS_FACTOR * ln(workers) + REDUCTION_LOG_FACTOR) * ln(i + ln(i) / 4).
constexpr double REDUCTION_WORKERS_FACTOR = 2;
constexpr double REDUCTION_LOG_FACTOR = 21.3;

// Aspiration windows at the root: from ASPIRATION_DEPTH on, the window is
// the last score +-ASPIRATION_DELTA, widened after each failure by a quarter
// of itself plus ASPIRATION_WIDENING. The contempt of that iteration leans
// with the last score: ct + (ASPIRATION_CONTEMPT_BASE - ct / 2) * p /
// (|p| + ASPIRATION_CONTEMPT_SCALE).
constexpr int ASPIRATION_DEPTH = 4;
constexpr int ASPIRATION_DELTA = 17;
constexpr int ASPIRATION_WIDENING = 5;
constexpr int ASPIRATION_CONTEMPT_BASE = 113;
constexpr int ASPIRATION_CONTEMPT_SCALE = 147;
