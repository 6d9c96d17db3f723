// Many Lua states on many threads at once: each thread with its own state,
// reading its events from JSON and XML text, calling its script through the
// functions that name the state and reading the results back, while every
// thread also reads one Value that they all share. Built with ThreadSanitizer
// in the test command's thread stage.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bridge/LuaCompat.h"

using olvane::Value;

namespace {

constexpr int kThreads = 8;
constexpr int kCalls = 10000;

const char* const script =
    "local rate = 1\n"
    "function Olvane.configure(c) rate = c.rate return c.name end\n"
    "function Olvane.onOrder(e)\n"
    "  local o = e.order or e\n"
    "  local total = 0\n"
    "  for _, line in ipairs(o.line) do total = total + line.qty * line.price end\n"
    "  return {id = o.id, total = total * rate, lines = #o.line, worker = Olvane.worker()}\n"
    "end\n"
    "function Olvane.fails(e) error('refused ' .. (e.order or e).id) end\n";

// The worker's number, from its own state.
int workerOf(lua_State* L) {
    lua_getglobal(L, "workerNumber");
    return 1;
}

std::string orderJson(const std::string& id, int qty) {
    return "{\"id\":\"" + id + "\",\"line\":[{\"qty\":" + std::to_string(qty) +
           ",\"price\":2.5},{\"qty\":1,\"price\":0.5}],\"note\":null}";
}

std::string orderXml(const std::string& id, int qty) {
    return "<order><id>" + id + "</id><line><qty>" + std::to_string(qty) +
           "</qty><price>2.5</price></line><line><qty>1</qty><price>0.5</price></line></order>";
}

struct Tally {
    int calls = 0;
    int failures = 0;  // results that were not what the event asked for
    std::string firstFailure;

    void expect(bool ok, const std::string& what) {
        ++calls;
        if (ok) return;
        if (failures++ == 0) firstFailure = what;
    }
};

// One worker: its own state, kCalls calls, every result checked.
void work(int worker, const Value& shared, Tally& tally) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (!olvane::openModule(L) || !olvane::registerCallback(L, "worker", workerOf) ||
        luaL_dostring(L, script) != LUA_OK) {
        tally.expect(false, "worker " + std::to_string(worker) + " did not start");
        lua_close(L);
        return;
    }
    lua_pushinteger(L, worker);
    lua_setglobal(L, "workerNumber");

    // The shared Value, read by every thread at once through forms that add nothing.
    const Value& rate = shared.member("rate");
    const std::string sharedText = shared.toText(olvane::Json);
    Value name;
    tally.expect(olvane::callFunction(L, "configure", shared, &name) &&
                     name.asString() == "shared" && rate.asNumber() == 2.0,
                 "configure");

    for (int i = 0; i < kCalls; ++i) {
        const std::string id = "w" + std::to_string(worker) + "n" + std::to_string(i);
        const int qty = i % 7 + 1;
        Value event;
        if (i % 2 == 0)
            event.fromText(orderJson(id, qty), olvane::Json);
        else
            event.fromText(orderXml(id, qty), olvane::Xml);
        if (i % 100 == 99) {
            std::string error;
            const bool called = olvane::callFunction(L, "fails", event, nullptr, &error);
            tally.expect(!called && error.find("refused " + id) != std::string::npos &&
                             error.find("stack traceback:") != std::string::npos,
                         "error of " + id + ": " + error);
            continue;
        }
        Value result;
        std::string error;
        const bool called = olvane::callFunction(L, "onOrder", event, &result, &error);
        const double total = (qty * 2.5 + 0.5) * rate.asNumber();
        const Value& read = result;  // read forms: a check must not add members
        bool right = called && read.memberCount() == 4 && read.member("id").asString() == id &&
                     read.member("lines").asInt() == 2 &&
                     read.member("total").asNumber() == total &&
                     read.member("worker").asInt() == worker;
        // And through JSON text and back, as a host would pass it on.
        const std::string text = result.toText(olvane::Json);
        Value again;
        olvane::TextError fault;
        right = right && again.fromText(text, olvane::Json, fault) &&
                again.toText(olvane::Json) == text;
        tally.expect(right, id + ": " + (called ? result.toText(olvane::Json) : error));
    }
    tally.expect(shared.toText(olvane::Json) == sharedText, "the shared Value changed");
    lua_close(L);
}

// First in the program, so that it meets the serializer objects before
// anything made them: each is made by the first use of its format, here on
// eight threads at once.
TEST(ThreadedStates, TheFirstTextOfEachFormatOnEightThreadsAtOnce) {
    std::atomic<int> waiting{kThreads};
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; ++w)
        threads.emplace_back([&, w] {
            Value order;
            order.member("order").member("id") = w;
            // All start together.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            const std::string xml = order.toText(olvane::Xml);
            const std::string json = order.toText(olvane::Json);
            Value fromXml, fromJson;
            fromXml.fromText(xml, olvane::Xml);
            fromJson.fromText(json, olvane::Json);
            if (xml != "<order><id>" + std::to_string(w) + "</id></order>") ++wrong[w];
            if (!(fromXml == order) || !(fromJson == order)) ++wrong[w];
        });
    for (std::thread& t : threads) t.join();
    for (int w = 0; w < kThreads; ++w) EXPECT_EQ(wrong[w], 0) << "thread " << w;
}

TEST(ThreadedStates, EightThreadsEachWithItsOwnStateCallTenThousandTimes) {
    Value shared;
    shared.member("name") = "shared";
    shared.member("rate") = 2.0;
    shared.member("tiers").item(2) = "gold";

    std::vector<Tally> tallies(kThreads);
    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; ++w)
        threads.emplace_back(work, w, std::cref(shared), std::ref(tallies[w]));
    for (std::thread& t : threads) t.join();

    for (int w = 0; w < kThreads; ++w) {
        SCOPED_TRACE("worker " + std::to_string(w));
        EXPECT_EQ(tallies[w].calls, kCalls + 2);
        EXPECT_EQ(tallies[w].failures, 0) << tallies[w].firstFailure;
    }
}

}  // namespace
