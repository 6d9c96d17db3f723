// The helper that runs a test body on a thread with a small stack.

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "ThreadStack.h"

using olvane::testing::kOneMiB;
using olvane::testing::runWithStack;

namespace {

// Returns the stack size of the thread that calls it. If the attributes can't be read the size
// stays 0, which no test takes for the size asked.
std::size_t currentStackSize() {
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

TEST(ThreadStack, RunsTheBodyOnAThreadWithTheStackAsked) {
    pthread_t caller = pthread_self();
    bool ran = false;
    std::size_t size = 0;
    // Both variables are written on the other thread and read after this call, so it must not
    // return before the body has ended.
    runWithStack(kOneMiB, [&] {
        ran = true;
        EXPECT_FALSE(pthread_equal(caller, pthread_self()));
        size = currentStackSize();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(size, kOneMiB);
}

TEST(ThreadStack, ThrowsAgainWhatTheBodyThrew) {
    // An exception that leaves a thread's own function ends the program, so it has to be carried
    // over to the caller with its type kept.
    EXPECT_THROW(runWithStack(kOneMiB, [] { throw std::length_error("deep"); }), std::length_error);
}

}  // namespace
