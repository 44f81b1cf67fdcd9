#pragma once
#include <condition_variable>
#include <mutex>

// Auto-reset event: event_set lets exactly one event_wait return (now or
// later); the wait consumes the signal. Built on a mutex, a condition
// variable and a predicate, so spurious wake-ups are harmless.
struct AutoResetEvent {
    std::mutex mutex;
    std::condition_variable condition;
    bool signalled = false;
};

void event_set(AutoResetEvent* event);
void event_wait(AutoResetEvent* event);
void event_reset(AutoResetEvent* event);

// A completion state: once raised it stays raised until it is lowered for
// the next job, so any number of waits return at once after the job ended
// and no wait can consume a signal meant for a later job.
struct DoneState {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = true;
};

void done_state_lower(DoneState* state);
void done_state_raise(DoneState* state);
void done_state_wait(DoneState* state);
bool done_state_is_raised(DoneState* state);
