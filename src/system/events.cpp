/*
 * Signals between threads through a flag, a mutex and a condition variable: one kind is taken down
 * by the thread it wakes, the other stays up for all waiters. The flags are touched only under
 * their mutex.
 */
#include "system/events.h"

void event_set(AutoResetEvent* event) {
    {
        std::lock_guard<std::mutex> lock(event->mutex);
        event->signalled = true;
    }
    event->condition.notify_one();
}

void event_wait(AutoResetEvent* event) {
    std::unique_lock<std::mutex> lock(event->mutex);
    event->condition.wait(lock, [event] { return event->signalled; });
    // Cleared under the same lock that saw it set, so two waiters cannot both take one signal; two
    // sets before a wait count as one.
    event->signalled = false;
}

void event_reset(AutoResetEvent* event) {
    std::lock_guard<std::mutex> lock(event->mutex);
    event->signalled = false;
}

void done_state_lower(DoneState* state) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = false;
}

void done_state_raise(DoneState* state) {
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
    }
    // Wakes all waiters, since none of them uses the state up.
    state->condition.notify_all();
}

void done_state_wait(DoneState* state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->condition.wait(lock, [state] { return state->done; });
}

bool done_state_is_raised(DoneState* state) {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->done;
}
