#pragma once
// The events of olvane-host's input, one text at a time: each source in
// order, a JSON source as a stream of texts (one per line, several on a line,
// or one over many lines), an XML source as one document. The stream only
// finds the texts and where they are; reading one into a Value is
// readEvent's work (host/EventRead.h), so that the two can run apart.

#include <Olvane.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/JsonTextScanner.h"
#include "host/TextSource.h"

namespace host {

// One event's text, or what stood in its way.
struct EventText {
    std::string source;  // the file's name as given, or <stdin>
    olvane::SerialFormat format = olvane::Json;
    uint64_t line = 0;        // where the text begins, 1-based; 0: the whole source
    uint64_t column = 0;      // 1-based, in bytes; with line
    bool sharesLine = false;  // a text began before it on its line
    std::string problem;      // what went wrong here, instead of a text

    EventText() = default;
    EventText(const EventText& other);
    EventText& operator=(const EventText& other);
    // A kept text moves without a copy of its bytes.
    EventText(EventText&& other) noexcept;
    EventText& operator=(EventText&& other) noexcept;

    // The event's text, when problem is empty. It lies in the stream's
    // buffer until the stream's next call of next(), unless it was kept.
    std::string_view text() const noexcept { return text_; }
    // Copies the text into this EventText, so that it outlives that call
    // (and goes with the EventText when it is copied).
    void keep();

    // "FILE" for a whole source, "FILE:LINE" for a text, "FILE:LINE:COLUMN"
    // for one that shares its line with a text before it.
    std::string where() const;

  private:
    friend class EventStream;
    std::string_view text_;
    std::string kept_;
    bool isKept_ = false;
};

class EventStream {
  public:
    // sources: file names, "-" for standard input; none at all is standard
    // input alone. standardInput: the form standard input holds, or nothing
    // for XML when its first byte that is not white space is "<", else JSON.
    // No text is longer than maxEventBytes.
    EventStream(std::vector<std::string> sources, std::optional<olvane::SerialFormat> standardInput,
                std::size_t maxEventBytes);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // The next text, or problem, in the order of the input; false at its end
    // and once a stop signal came.
    bool next(EventText& out);

  private:
    enum class Opened { Source, Problem, Nothing };
    Opened open(EventText& out);
    void sniff();
    void close();
    // The next text of the open source; false when it has no more.
    bool nextJson(EventText& out);
    bool nextDocument(EventText& out);
    // A fault at scan_: hands out the text up to it, unless it is dropped.
    bool fault(EventText& out);
    // A text that begins at textBegin_ alone on its line is handed out at
    // once (Taken); one whose line end is not read yet, after a read that
    // filled its room, waits for it (Wait); any other takes the whole
    // grammar (Scan).
    enum class Line { Taken, Wait, Scan };
    Line lineText(EventText& out);
    // Reads more into the buffer; false at the end or on a failed read.
    bool fill();
    void makeRoom();
    void countLines(std::size_t to);
    // Hands out the text from textBegin_ to end (its trailing white space
    // left out when trim), or a problem when it is too long.
    void take(EventText& out, std::size_t end, bool trim);
    // Hands out a problem at the place of the text being scanned (line 0:
    // the whole source).
    void tell(EventText& out, uint64_t line, uint64_t column, std::string what);

    std::vector<std::string> sources_;
    std::size_t nextSource_ = 0;
    std::optional<olvane::SerialFormat> standardInput_;
    std::size_t maxEventBytes_;

    // The open source.
    std::string name_;
    int fd_ = -1;
    bool ownsFd_ = false;
    std::unique_ptr<TextSource> reader_;
    olvane::SerialFormat format_ = olvane::Json;
    bool ended_ = false;       // the source has no more to read
    bool readFilled_ = false;  // the last read filled the room it had

    // Its bytes: buffer_[0, size_) holds the stream from offset base_.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    uint64_t base_ = 0;
    std::size_t scan_ = 0;     // what the scanner has taken
    std::size_t counted_ = 0;  // lines are counted up to here
    uint64_t line_ = 1;        // the line at counted_
    uint64_t lineStart_ = 0;   // the offset where that line begins

    JsonTextScanner scanner_;
    static constexpr std::size_t none = std::size_t(-1);
    std::size_t textBegin_ = none;  // where the text being scanned begins
    bool dropping_ = false;         // the text goes on, but is not kept
    bool lineWait_ = false;         // lineText waits for the end of the text's line
    std::size_t lineSearched_ = 0;  // bytes after textBegin_ known to hold no line feed
    bool skipping_ = false;         // looking for the next line after a fault
    uint64_t skipped_ = 0;          // bytes skipped so far
    uint64_t skipLine_ = 0;         // the line of the fault
    uint64_t textLine_ = 0;         // the place of the text being scanned
    uint64_t textColumn_ = 0;
    uint64_t lastLine_ = 0;  // the line of the last text handed out
};

}  // namespace host
