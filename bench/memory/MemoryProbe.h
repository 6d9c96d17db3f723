#pragma once
// What reading one JSON or XML file costs in memory, for one library per
// process.
//
// held: live heap bytes once the text is read and only the library's tree
// remains, less those before (HeapCounter: each block with its size word).
// heap peak: the highest live heap while reading, less the same base.
// RSS peak: the highest resident size while reading, from getrusage, less the
// resident size just before reading (the input text is already in memory).
//
// Prints one JSON line for bench/report.py.

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SampleDocument.h"
#include "memory/HeapCounter.h"

namespace olvane::bench {

inline long residentPeakBytes() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// The resident size now, from /proc: the peak so far may lie above it.
inline long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * 4096L;
}

// One read of the file into a string of exactly its size, so that no larger
// temporary raises the peak before the measurement starts.
inline bool readFile(const char* path, std::string& text) {
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return false;
    std::fseek(in, 0, SEEK_END);
    long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    text.resize(std::size_t(size > 0 ? size : 0));
    bool ok = std::fread(text.data(), 1, text.size(), in) == text.size();
    std::fclose(in);
    return ok;
}

// One way of reading: read(text) builds the library's tree and keeps it until
// release(); the tree is measured in between.
struct Reading {
    const char* mode;  // its name on the command line
    const char* role;  // as in the benchmark names: olvane, floor, scale or peer
    const char* entry;
    // What the report holds Olvane to: "held" (Olvane's held at most this
    // entry's), "peak" (Olvane's heap peak at most this entry's held plus
    // Olvane's held) or "peak-ratio X" (Olvane's heap peak at most X times
    // this entry's); on an olvane entry, "own X": its heap peak at most X
    // times its own held. Empty for none.
    const char* bound;
    std::function<bool(const std::string& text)> read;
    std::function<void()> release;
    // Run before the measurement, when set: what read needs and must not count.
    std::function<void(const std::string& text)> prepare = nullptr;
};

// program [--mode M] FILE.json   measures one reading (the first by default)
// program --modes                lists the modes, one a line
// program --smoke                runs every reading once on the built-in sample
// kind "xml" reads XML files: the xml_memory family, and an XML sample.
// family and title name another family than kind's.
inline int measureReading(int argc, char** argv, const std::vector<Reading>& readings,
                          const std::string& kind = "json", std::string family = "",
                          std::string title = "") {
    if (family.empty()) family = kind + "_memory";
    if (title.empty()) title = kind == "xml" ? "Memory: reading XML" : "Memory: reading JSON";
    bool xml = kind == "xml";
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--modes") {
        for (const Reading& r : readings) std::printf("%s\n", r.mode);
        return 0;
    }
    bool smoke = args.size() == 1 && args[0] == "--smoke";
    const Reading* chosen = &readings.front();
    if (args.size() == 3 && args[0] == "--mode") {
        chosen = nullptr;
        for (const Reading& r : readings)
            if (args[1] == r.mode) chosen = &r;
        args.erase(args.begin(), args.begin() + 2);
    }
    std::string text, name;
    if (smoke) {
        text = xml ? sampleXml : sampleJson;
        name = xml ? "sample.xml" : "sample.json";
    } else if (chosen != nullptr && args.size() == 1 && readFile(args[0].c_str(), text)) {
        name = args[0].substr(args[0].find_last_of('/') + 1);
    } else {
        std::fprintf(stderr, "usage: %s [--mode M] FILE.%s | --modes | --smoke\n", argv[0],
                     kind.c_str());
        return 1;
    }
    for (const Reading& reading : readings) {
        if (!smoke && &reading != chosen) continue;
        if (reading.prepare) reading.prepare(text);
        long residentBefore = residentBytes();
        long heapBefore = long(heapLive());
        resetHeapPeak();
        if (!reading.read(text)) {
            std::fprintf(stderr, "%s: %s did not read\n", argv[0], name.c_str());
            return 1;
        }
        long held = long(heapLive()) - heapBefore;
        long heapPeakBytes = long(heapPeak()) - heapBefore;
        long rssPeak = residentPeakBytes() - residentBefore;
        reading.release();
        std::printf(
            "{\"family\": \"%s\", \"title\": \"%s\", "
            "\"role\": \"%s\", \"entry\": \"%s\", \"bound\": \"%s\", \"file\": \"%s\", "
            "\"bytes\": %zu, \"held\": %ld, \"heap_peak\": %ld, \"rss_peak\": %ld}\n",
            family.c_str(), title.c_str(), reading.role, reading.entry, reading.bound, name.c_str(),
            text.size(), held, heapPeakBytes, rssPeak);
    }
    return 0;
}

}  // namespace olvane::bench
