#pragma once
#include <cstddef>
#include <pthread.h>

// Worker threads with an explicit stack size: the recursive search needs
// one frame per ply down to the ply limit, and sanitizer builds make every
// frame much larger.
#ifdef KORVEL_SANITIZED
constexpr std::size_t WORKER_STACK_BYTES = 64u << 20;
#else
constexpr std::size_t WORKER_STACK_BYTES = 8u << 20;
#endif

struct SystemThread {
    pthread_t handle;
    bool running = false;
};

// Starts routine(argument) on a new thread; false when the system refuses.
bool thread_start(SystemThread* thread, void* (*routine)(void*), void* argument,
                  std::size_t stack_bytes = WORKER_STACK_BYTES);
// Waits for the thread to end.
void thread_join(SystemThread* thread);
