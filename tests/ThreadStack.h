#pragma once
// Runs a piece of a test on a thread of its own with a stack of a given size,
// as a host's secondary thread would have: a walk that needs C stack per level
// of a tree overflows it long before the 8 MiB of the main thread.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace olvane::testing {

// Common defaults for secondary threads.
constexpr std::size_t kOneMiB = std::size_t(1) << 20;
constexpr std::size_t kHalfMiB = std::size_t(1) << 19;

// Calls body on a new thread whose stack is stackBytes (at least the system's
// minimum) and waits for it. What body throws is thrown again here. GoogleTest
// assertions may be used in body; a fatal one ends only body.
inline void runWithStack(std::size_t stackBytes, const std::function<void()>& body) {
    struct Job {
        const std::function<void()>* body;
        std::exception_ptr thrown;
    } job{&body, nullptr};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) throw std::runtime_error("pthread_attr_init failed");
    const std::size_t least = PTHREAD_STACK_MIN;
    if (stackBytes < least) stackBytes = least;
    int status = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    if (status == 0) {
        status = pthread_create(
            &thread, &attributes,
            [](void* raw) -> void* {
                Job& running = *static_cast<Job*>(raw);
                try {
                    (*running.body)();
                } catch (...) {
                    running.thrown = std::current_exception();
                }
                return nullptr;
            },
            &job);
    }
    pthread_attr_destroy(&attributes);
    if (status != 0)
        throw std::runtime_error("cannot start a thread with a stack of " +
                                 std::to_string(stackBytes) + " bytes");
    pthread_join(thread, nullptr);
    if (job.thrown) std::rethrow_exception(job.thrown);
}

}  // namespace olvane::testing
