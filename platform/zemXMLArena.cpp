// Where created tags live: blocks that a thread fills one after the other,
// so that making a tree costs a bump of a pointer per tag rather than an
// allocation, and deleting it a count per tag and a free per block.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "zemXMLChars.h"
#include "zemXMLCopy.h"
#include "zemXMLTree.h"

namespace zemxml {
namespace {

// Big enough to hold a hundred tags, small enough that a few tags kept
// from many blocks pin little.
constexpr std::size_t kBlockBytes = 16 * 1024;
// What tags and the block's head need, and no more: rounding each tag up to
// max_align_t would take a few bytes of most.
constexpr std::size_t kAlign = alignof(CreatedTag) > alignof(Arena) ? alignof(CreatedTag)
                                                                    : alignof(Arena);

constexpr std::size_t rounded(std::size_t n) {
    return (n + kAlign - 1) & ~(kAlign - 1);
}
constexpr std::size_t kHeader = rounded(sizeof(Arena));

void release(Arena* arena, uint32_t count = 1) noexcept {
    if (arena->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
        arena->~Arena();
        std::free(arena);
    }
}

// Tells threads apart as thread_local would, without the call that a
// thread_local of a shared library costs.
inline const void* threadPointer() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
    return __builtin_thread_pointer();
#else
    static thread_local const char self = 0;
    return &self;
#endif
}

// No block holds more tags than this: each takes at least a tag and a byte.
constexpr uint32_t kTagsPerBlock =
    uint32_t((kBlockBytes - kHeader) / rounded(sizeof(CreatedTag) + 1));

// The thread's current block, given up when the thread ends. Its count holds
// one for being current and one for each tag it may still get (unused), so
// that making a tag counts without an atomic operation; tags deleted on
// other threads meanwhile cannot bring the count to 0. It is constant
// initialised and has no destructor, so that making a tag reaches it with one
// thread-local lookup and no guard; ThreadEnd gives the block up.
struct Current {
    Arena* arena = nullptr;
    uint32_t unused = 0;
    bool armed = false;  // ThreadEnd registered for this thread

    void retire() noexcept {
        if (arena != nullptr) {
            arena->filler.store(nullptr, std::memory_order_relaxed);
            release(arena, 1 + unused);
        }
        arena = nullptr;
        unused = 0;
    }
    void take(Arena* fresh) noexcept;
};
thread_local Current current;

struct ThreadEnd {
    bool touched = false;
    ~ThreadEnd() { current.retire(); }  // a tag made later still gets a block
};
thread_local ThreadEnd threadEnd;

void Current::take(Arena* fresh) noexcept {
    if (!armed) {
        armed = true;
        threadEnd.touched = true;  // registers its destructor, once a thread
    }
    retire();
    fresh->live.store(1 + kTagsPerBlock, std::memory_order_relaxed);  // not shared yet
    fresh->filler.store(threadPointer(), std::memory_order_relaxed);
    arena = fresh;
    unused = kTagsPerBlock;
}

Arena* newArena(std::size_t need) {
    std::size_t size = need > kBlockBytes - kHeader ? kHeader + need : kBlockBytes;
    void* raw = std::malloc(size);
    if (raw == nullptr) throw std::bad_alloc();
    Arena* arena = new (raw) Arena();
    arena->size = size - kHeader;
    return arena;
}

}  // namespace

CreatedTag* createTag(const char* name) {
    const std::size_t xmlName = nameLength(name);
    const std::size_t length = xmlName != 0 ? xmlName : std::strlen(name);
    // A name too long for 32 bits prints as no name.
    const uint32_t printable = xmlName <= UINT32_MAX ? uint32_t(xmlName) : 0;
    std::size_t need = rounded(sizeof(CreatedTag) + length + 1);
    Current* here = &current;
#if defined(__GNUC__)
    // GCC looks a thread_local of a shared library up again at each use;
    // once, held in a register, is enough.
    __asm__("" : "+r"(here));
#endif
    Arena* arena = here->arena;
    if (arena != nullptr) arena->used = rounded(arena->used);  // after a text
    if (arena == nullptr || arena->used > arena->size || arena->size - arena->used < need) {
        arena = newArena(need);
        if (need > kBlockBytes - kHeader) {
            // A block of its own for a tag too big for one: it goes with the
            // tag (its count of 1), so that the thread keeps no block larger
            // than the usual.
            char* place = reinterpret_cast<char*>(arena) + kHeader;
            std::memcpy(place + sizeof(CreatedTag), name, length + 1);
            arena->used = need;
            return new (place) CreatedTag(place + sizeof(CreatedTag), printable, arena);
        }
        here->take(arena);
    }
    --here->unused;
    char* place = reinterpret_cast<char*>(arena) + kHeader + arena->used;
    char* nameCopy = place + sizeof(CreatedTag);
    copyBytes(nameCopy, name, length + 1);
    arena->used += need;
    return new (place) CreatedTag(nameCopy, printable, arena);
}

// What printing the text of size bytes takes, found once, since a text is
// most often printed as often as it is set.
void knowText(CreatedTag* tag, const char* text, std::size_t size) {
    if (size <= UINT32_MAX) {
        tag->attrOrTextSize = uint32_t(size);
        tag->textKind = uint8_t(uint8_t(scanElementText(text, size)) + 1);
    } else {
        tag->textKind = 0;
    }
}

void setCreatedText(CreatedTag* tag, const char* text) {
    std::size_t size = std::strlen(text) + 1;
    Arena* arena = tag->arena;
    // The first text goes beside the tag while its block is still being
    // filled; later ones to the heap, so that setting a text again and
    // again does not fill blocks.
    if (!tag->textPlaced && arena->filler.load(std::memory_order_relaxed) == threadPointer() &&
        arena->size - arena->used >= size) {
        char* place = reinterpret_cast<char*>(arena) + kHeader + arena->used;
        copyBytes(place, text, size);
        arena->used += size;
        tag->textPlaced = true;
        tag->value = place;
        knowText(tag, place, size - 1);
        return;
    }
    std::string& own = tag->more().valueText;
    own.assign(text, size - 1);
    tag->value = own.c_str();
    knowText(tag, tag->value, size - 1);
}

void TagReleaser::destroy(CreatedTag* tag) noexcept {
    Arena* arena = tag->arena;
    tag->~CreatedTag();
    if (arena != arena_) {
        if (arena_ != nullptr) release(arena_, count_);
        arena_ = arena;
        count_ = 0;
    }
    ++count_;
}

TagReleaser::~TagReleaser() {
    if (arena_ != nullptr) release(arena_, count_);
}

}  // namespace zemxml
