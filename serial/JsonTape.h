#pragma once
// A JSON text read into a flat list of events, from which another tree (Lua
// tables) is built afterwards. Reading and building stay apart so that the
// builder may take Lua's error path (a longjmp) with no reader alive.
// Library-internal.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace olvane::detail {

enum class JsonEvent : uint8_t {
    Null,
    False,
    True,
    Integer,
    Float,
    String,
    Key,
    Array,
    Object,
    End
};

// One event as the cursor hands it out. Strings point into the buffer the
// text was read in, which must outlive the tape's use.
struct JsonItem {
    JsonEvent event = JsonEvent::Null;
    uint32_t size = 0;  // String and Key: the bytes; Array and Object: the entries
    union {
        int64_t integer;
        double number;
        const char* text;
    };
    JsonItem() : integer(0) {}
};

// The events in blocks that never move, so that a container's entry count can
// be filled in when it closes, and a reader may give back each block it has
// read (a large text's tape then never stands beside the whole tree built of it).
class JsonTape {
  public:
    JsonTape() = default;
    JsonTape(const JsonTape&) = delete;
    JsonTape& operator=(const JsonTape&) = delete;
    ~JsonTape();

    // Empties the tape, keeping one block for the next text.
    void clear() noexcept;

    // Writing; each may throw std::bad_alloc.
    void put(JsonEvent event) {
        *room(1) = static_cast<unsigned char>(event);
    }  // Null, False, True, End
    void putInteger(int64_t value) { putWord(JsonEvent::Integer, value); }
    void putFloat(double value) { putWord(JsonEvent::Float, value); }
    void putText(JsonEvent event, const char* text, uint32_t size) {  // String, Key
        unsigned char* at = room(kLargest);
        *at = static_cast<unsigned char>(event);
        std::memcpy(at + 1, &size, sizeof size);
        std::memcpy(at + 1 + sizeof size, &text, sizeof text);
    }
    // Array or Object, whose entries are counted when it closes; the End
    // event and the count of the innermost open one.
    void open(JsonEvent event) {
        unsigned char* at = room(1 + sizeof(uint32_t));
        *at = static_cast<unsigned char>(event);
        std::memset(at + 1, 0, sizeof(uint32_t));
        open_.push_back(at + 1);
        if (int(open_.size()) > deepest) deepest = int(open_.size());
    }
    void close(uint32_t entries) {
        std::memcpy(open_.back(), &entries, sizeof entries);
        open_.pop_back();
        put(JsonEvent::End);
    }

    // The deepest nesting written since clear, counting containers.
    int deepest = 0;

    // Reads the events in order. With release, each block read is freed as
    // the cursor leaves it.
    class Cursor {
      public:
        Cursor(JsonTape& tape, bool release) noexcept : tape_(tape), release_(release) {}
        // The next event; false after the last.
        bool next(JsonItem& item) noexcept {
            if (at_ == end_ && !nextBlock()) return false;
            item.event = static_cast<JsonEvent>(*at_++);
            switch (item.event) {
                case JsonEvent::Integer:
                case JsonEvent::Float:
                    std::memcpy(&item.integer, at_, sizeof item.integer);
                    at_ += sizeof item.integer;
                    break;
                case JsonEvent::String:
                case JsonEvent::Key:
                    std::memcpy(&item.size, at_, sizeof item.size);
                    std::memcpy(&item.text, at_ + sizeof item.size, sizeof item.text);
                    at_ += sizeof item.size + sizeof item.text;
                    break;
                case JsonEvent::Array:
                case JsonEvent::Object:
                    std::memcpy(&item.size, at_, sizeof item.size);
                    at_ += sizeof item.size;
                    break;
                default:
                    break;
            }
            return true;
        }

      private:
        bool nextBlock() noexcept;

        JsonTape& tape_;
        bool release_;
        std::size_t block_ = 0;  // the block after the one being read
        const unsigned char* at_ = nullptr;
        const unsigned char* end_ = nullptr;
    };

  private:
    struct Block {
        unsigned char* bytes;
        std::size_t used;
    };
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    // The largest event: its tag, a size and a pointer.
    static constexpr std::size_t kLargest = 1 + sizeof(uint32_t) + sizeof(const char*);

    template <typename T>
    void putWord(JsonEvent event, T value) {
        unsigned char* at = room(1 + sizeof value);
        *at = static_cast<unsigned char>(event);
        std::memcpy(at + 1, &value, sizeof value);
    }
    unsigned char* room(std::size_t bytes) {
        if (free_ < bytes) addBlock();
        unsigned char* at = next_;
        next_ += bytes;
        free_ -= bytes;
        blocks_.back().used += bytes;
        return at;
    }
    void addBlock();

    std::vector<Block> blocks_;
    std::vector<unsigned char*> open_;  // where each open container's count goes
    unsigned char* next_ = nullptr;     // where the last block's free bytes start
    std::size_t free_ = 0;
};

}  // namespace olvane::detail
