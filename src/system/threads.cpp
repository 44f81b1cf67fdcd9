/*
 * Starts and joins threads with a chosen stack size. The running flag tells whether a join is
 * still owed, so joining a thread that failed to start or was already joined does nothing.
 */
#include "system/threads.h"

bool thread_start(SystemThread* thread, void* (*routine)(void*), void* argument,
                  std::size_t stack_bytes) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, stack_bytes);
    const int result = pthread_create(&thread->handle, &attributes, routine, argument);
    pthread_attr_destroy(&attributes);
    thread->running = (result == 0);
    return thread->running;
}

void thread_join(SystemThread* thread) {
    if (!thread->running) return;
    pthread_join(thread->handle, nullptr);
    thread->running = false;
}
