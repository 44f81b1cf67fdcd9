/*
 * Checks the two waiting primitives and the start of a worker thread. An event is used up by the
 * wait it releases, while a done state lets waits pass until it is lowered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "system/events.h"
#include "system/threads.h"

namespace {

TEST(Events, AutoResetEventReleasesOneWaitPerSignal) {
    AutoResetEvent event;
    event_set(&event);
    event_set(&event);  // signals do not add up
    // Takes the single pending signal; if the two had been counted, the waiter below would pass at
    // once.
    event_wait(&event);
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        event_wait(&event);
        passed = true;
    });
    // A waiter that starts late cannot fail this check wrongly, since it has not passed either.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(passed.load());
    event_set(&event);
    waiter.join();
    EXPECT_TRUE(passed.load());
}

TEST(Events, DoneStateIsAStateNotASignal) {
    DoneState state;
    // Raised from the start, and any number of waits pass without consuming it.
    done_state_wait(&state);
    done_state_wait(&state);
    done_state_lower(&state);
    EXPECT_FALSE(done_state_is_raised(&state));
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        done_state_wait(&state);
        passed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(passed.load());
    done_state_raise(&state);
    waiter.join();
    EXPECT_TRUE(passed.load());
    done_state_wait(&state);
}

// The volatile frame and the addition after the call keep each level's 4096 bytes on the stack:
// 1500 levels need 6,144,000.
int recurse(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth == 0 ? frame[0] : recurse(depth - 1) + frame[0];
}

void* measure_stack(void* result) {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    *static_cast<std::size_t*>(result) = size;
    recurse(1500);  // about 6 MiB of frames
    return nullptr;
}

TEST(Threads, WorkerThreadRunsOnTheRequestedStack) {
    SystemThread thread;
    std::size_t size = 0;
    ASSERT_TRUE(thread_start(&thread, measure_stack, &size));
    // The thread writes size through a pointer, so it is read only after the join.
    thread_join(&thread);
    EXPECT_FALSE(thread.running);
    EXPECT_GE(size, WORKER_STACK_BYTES);
}

}  // namespace
