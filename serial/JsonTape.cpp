/*
 * Manages the blocks behind the event tape: writing appends them, a cursor walks them in order and
 * may free them, and clear readies the tape for another text.
 */
#include "serial/JsonTape.h"

#include <cstdlib>
#include <new>

namespace olvane::detail {

JsonTape::~JsonTape() {
    for (Block& block : blocks_) std::free(block.bytes);
}

void JsonTape::clear() noexcept {
    for (std::size_t i = 1; i < blocks_.size(); ++i) std::free(blocks_[i].bytes);
    // A first block that a cursor released is made again on the next write.
    if (!blocks_.empty() && blocks_[0].bytes == nullptr) blocks_.clear();
    if (blocks_.empty()) {
        next_ = nullptr;
        free_ = 0;
    } else {
        blocks_.resize(1);
        blocks_[0].used = 0;
        next_ = blocks_[0].bytes;
        free_ = kBlockBytes;
    }
    open_.clear();
    deepest = 0;
}

void JsonTape::addBlock() {
    // With the room reserved first, the push_back below cannot throw and leak the fresh block.
    blocks_.reserve(blocks_.size() + 1);
    auto* fresh = static_cast<unsigned char*>(std::malloc(kBlockBytes));
    if (fresh == nullptr) throw std::bad_alloc();
    blocks_.push_back({fresh, 0});
    next_ = fresh;
    free_ = kBlockBytes;
}

bool JsonTape::Cursor::nextBlock() noexcept {
    std::vector<Block>& blocks = tape_.blocks_;
    for (;;) {
        // block_ is one past the block just read, so with release the last block is freed too
        // before the end is reported.
        if (release_ && block_ > 0 && blocks[block_ - 1].bytes != nullptr) {
            std::free(blocks[block_ - 1].bytes);
            blocks[block_ - 1] = {nullptr, 0};
        }
        if (block_ == blocks.size()) return false;
        at_ = blocks[block_].bytes;
        end_ = at_ + blocks[block_].used;
        ++block_;
        // A tape cleared but not yet written to keeps one block with nothing used.
        if (at_ != end_) return true;
    }
}

}  // namespace olvane::detail
