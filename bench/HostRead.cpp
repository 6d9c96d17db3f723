// host-read-bench: olvane-host's stream reader beside the line reader it
// replaced, on JSON-lines files of about 100 MB, in one run.
//
//   host-read-bench DATA_DIR SCRATCH_DIR [--size MB] [--rounds N]
//
// Makes two files in SCRATCH_DIR (once; they are kept for the next run):
// orders.jsonl, small events of about 130 bytes, and twitter.jsonl, the
// statuses of DATA_DIR/twitter.json, about 5 KB each. Each round reads each
// file once with each reader, in turn, each pass in a process of its own so
// that each meets a fresh heap, each event read into a Value with its place,
// as the host does before it hands the event on. Times are CPU time per
// event, the median over the rounds; the ratio is the median of the rounds'
// own ratios, so that a slow spell of a shared machine falls on both sides
// of it, and beside it the ratio of each reader's fastest pass, the one the
// machine disturbed least. Memory: the highest peak resident size of a pass beyond the size
// its process had before reading.
//
// Prints a Markdown table.

#include <Olvane.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LineReader.h"
#include "host/EventRead.h"
#include "host/EventStream.h"

namespace {

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The peak resident size of this process image, from /proc: unlike
// getrusage's, it starts anew at exec.
long residentPeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// What the reader's consumer does with an event: looks at it, so that
// nothing is optimised away.
struct Tally {
    long events = 0;
    long members = 0;
    void take(const std::string& where, const olvane::Value& event) {
        ++events;
        members += long(event.memberCount()) + long(where.size() & 1);
    }
};

Tally readByLines(const std::string& path) {
    Tally tally;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) return tally;
    olvane::bench::readLines(
        fd, path, [&](const std::string& where, olvane::Value event) { tally.take(where, event); });
    close(fd);
    return tally;
}

Tally readByStream(const std::string& path) {
    Tally tally;
    host::EventStream stream({path}, std::nullopt, std::size_t(1) << 30);
    host::EventText text;
    host::EventProblem problem;
    while (stream.next(text)) {
        if (!text.problem.empty()) continue;
        const std::string where = text.where();
        olvane::Value event;
        host::readEvent(text, event, problem);
        tally.take(where, event);
    }
    return tally;
}

Tally readWith(const std::string& reader, const std::string& path) {
    return reader == "line" ? readByLines(path) : readByStream(path);
}

bool exists(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

// Writes lines made by next() until the file holds about bytes.
template <typename Next>
bool makeFile(const std::string& path, std::size_t bytes, Next next) {
    if (exists(path)) return true;
    const std::string partial = path + ".part";
    std::ofstream out(partial, std::ios::binary);
    std::size_t written = 0;
    for (long n = 0; written < bytes; ++n) {
        const std::string line = next(n) + "\n";
        out << line;
        written += line.size();
    }
    out.close();
    return out && std::rename(partial.c_str(), path.c_str()) == 0;
}

std::string orderLine(long n) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "{\"type\":\"order\",\"id\":\"A-%ld\",\"customer\":\"Customer %ld\","
                  "\"lines\":[{\"sku\":\"tea\",\"qty\":%ld,\"price\":2.5},{\"sku\":\"cup\","
                  "\"qty\":1,\"price\":7}]}",
                  n, n % 997, n % 9 + 1);
    return line;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One pass of reader over path in a process of its own, so that each pass
// meets a fresh heap: its CPU time, its events, and its peak resident size
// beyond the size it had before reading (KiB).
struct Pass {
    double seconds = -1;
    long events = 0;
    long residentKiB = -1;
};

Pass runPass(const std::string& self, const char* reader, const std::string& path) {
    Pass pass;
    int ends[2];
    if (pipe(ends) != 0) return pass;
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        execl(self.c_str(), self.c_str(), "--pass", reader, path.c_str(), nullptr);
        _exit(127);
    }
    close(ends[1]);
    char answer[128] = {};
    const ssize_t n = read(ends[0], answer, sizeof answer - 1);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (n <= 0 ||
        std::sscanf(answer, "%lf %ld %ld", &pass.seconds, &pass.events, &pass.residentKiB) != 3)
        pass.seconds = -1;
    return pass;
}

}  // namespace

int main(int argc, char** argv) {
    // A child that measures one pass: prints its CPU time, events and
    // resident growth.
    if (argc == 4 && std::strcmp(argv[1], "--pass") == 0) {
        const long before = residentPeakKiB();
        const double start = cpuSeconds();
        const Tally tally = readWith(argv[2], argv[3]);
        const double seconds = cpuSeconds() - start;
        std::printf("%.6f %ld %ld\n", seconds, tally.events, residentPeakKiB() - before);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: host-read-bench DATA_DIR SCRATCH_DIR [--size MB] [--rounds N]\n");
        return 2;
    }
    const std::string data = argv[1], scratch = argv[2];
    std::size_t megabytes = 100;
    int rounds = 5;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0) megabytes = std::size_t(std::atol(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    }
    const std::size_t bytes = megabytes << 20;

    std::vector<std::string> statuses;
    {
        std::ifstream in(data + "/twitter.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        olvane::Value twitter;
        twitter.fromText(text.str(), olvane::Json);
        const olvane::Value& list = twitter.member("statuses");
        for (uint32_t i = 0; i < list.itemCount(); ++i)
            statuses.push_back(list.item(i).toText(olvane::Json));
    }
    const std::string tag = "-" + std::to_string(megabytes) + "MB.jsonl";
    const std::vector<std::string> files = {scratch + "/orders" + tag, scratch + "/twitter" + tag};
    if (!makeFile(files[0], bytes, orderLine) || statuses.empty() ||
        !makeFile(files[1], bytes,
                  [&](long n) { return statuses[std::size_t(n) % statuses.size()]; })) {
        std::fprintf(stderr, "host-read-bench: cannot make the input files in %s\n",
                     scratch.c_str());
        return 1;
    }

    std::printf(
        "| file | events | line reader, ns/event | stream reader, ns/event | "
        "stream / line | fastest passes | line reader, peak RSS | stream reader, peak RSS |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const std::string& path : files) {
        readByLines(path);  // into the page cache
        std::vector<double> line, stream, ratio;
        long events = 0, lineMemory = 0, streamMemory = 0;
        for (int round = 0; round < rounds; ++round) {
            // Each round starts with the other reader.
            Pass passes[2];
            for (int k = 0; k < 2; ++k) {
                const bool byLines = (round + k) % 2 == 0;
                passes[byLines ? 0 : 1] =
                    runPass("/proc/self/exe", byLines ? "line" : "stream", path);
            }
            if (passes[0].seconds < 0 || passes[1].seconds < 0 ||
                passes[0].events != passes[1].events) {
                std::fprintf(stderr, "host-read-bench: the readers read %ld and %ld events\n",
                             passes[0].events, passes[1].events);
                return 1;
            }
            events = passes[0].events;
            lineMemory = std::max(lineMemory, passes[0].residentKiB);
            streamMemory = std::max(streamMemory, passes[1].residentKiB);
            line.push_back(passes[0].seconds * 1e9 / double(events));
            stream.push_back(passes[1].seconds * 1e9 / double(events));
            ratio.push_back(passes[1].seconds / passes[0].seconds);
        }
        const std::string name = path.substr(path.rfind('/') + 1);
        const double fastest = *std::min_element(stream.begin(), stream.end()) /
                               *std::min_element(line.begin(), line.end());
        std::printf("| %s | %ld | %.0f | %.0f | %.2f | %.2f | %.1f MiB | %.1f MiB |\n",
                    name.c_str(), events, median(line), median(stream), median(ratio), fastest,
                    double(lineMemory) / 1024, double(streamMemory) / 1024);
    }
    return 0;
}
