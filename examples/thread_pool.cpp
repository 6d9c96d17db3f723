// A pool of worker threads, each with a Lua state of its own that runs the
// same script. Events are read from JSON lines; whichever worker is free
// takes the next one, and the results are printed in input order.
//     thread-pool SCRIPT EVENTS.jsonl [WORKERS]
#include <Olvane.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

struct Job {
    std::string text;      // one line of JSON
    olvane::Value result;  // what Olvane.onEvent returned
    std::string error;     // or why there is none
    bool done = false;
};

// One worker: its own state, then events until there are none left. Each job
// is written by the one worker that took it.
void work(const char* script, std::vector<Job>& jobs, std::atomic<size_t>& next) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    olvane::openModule(L);  // the global Olvane of this state; require finds it
    const bool loaded = luaL_dofile(L, script) == LUA_OK;
    const std::string loadError = loaded ? "" : lua_tostring(L, -1);
    for (size_t i = next++; i < jobs.size(); i = next++) {
        Job& job = jobs[i];
        olvane::Value event;
        olvane::TextError fault;
        if (!loaded) {
            job.error = loadError;
        } else if (!event.fromText(job.text, olvane::Json, fault)) {
            job.error = "malformed JSON: " + fault.reason;
        } else {
            job.done = olvane::callFunction(L, "onEvent", event, &job.result, &job.error);
            // Nothing to call gives no message of its own.
            if (!job.done && job.error.empty()) job.error = "Olvane.onEvent is not a function";
        }
    }
    lua_close(L);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: thread-pool SCRIPT EVENTS.jsonl [WORKERS]\n");
        return 2;
    }
    std::vector<Job> jobs;
    std::ifstream events(argv[2]);
    for (std::string line; std::getline(events, line);)
        if (!line.empty()) jobs.emplace_back().text = line;
    const int workers = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;

    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back(work, argv[1], std::ref(jobs), std::ref(next));
    for (std::thread& t : pool) t.join();

    int failed = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].done) {
            std::fprintf(stderr, "event %zu: %s\n", i + 1, jobs[i].error.c_str());
            ++failed;
        } else if (!jobs[i].result.isNull()) {
            std::printf("%s\n", jobs[i].result.toText(olvane::Json).c_str());
        }
    }
    return failed == 0 ? 0 : 1;
}
