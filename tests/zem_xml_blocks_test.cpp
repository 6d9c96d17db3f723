// Where zemXML keeps created tags: blocks shared by the tags a thread makes,
// freed when their last tag goes, whatever thread deletes it and in whatever
// order trees built side by side are deleted.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "HeapInUse.h"
#include "platform/zemXML.h"

namespace {

using olvane::testing::heapInUse;

// A root r with count sub-tags v, each with the text of its number.
zemXMLTag listOf(uint32_t count) {
    zemXMLTag root = zemCreateXMLTag("r");
    for (uint32_t i = 0; i < count; ++i) {
        zemXMLTag v = zemCreateXMLTag("v");
        zemSetXMLTagValue(v, std::to_string(i).c_str());
        zemAddXMLTagSubTag(root, zemGetXMLTagSubTagCount(root), v);
    }
    return root;
}

std::string expectedList(uint32_t from, uint32_t count) {
    std::string text = "<r>";
    for (uint32_t i = from; i < from + count; ++i) text += "<v>" + std::to_string(i) + "</v>";
    return text + "</r>";
}

// Slack for what the allocator and the test's own strings keep.
constexpr std::size_t kSlack = 64 * 1024;

TEST(ZemXmlBlocks, TreesMadeOnOneThreadAreDeletedOnAnother) {
    // Made here, deleted there: the blocks come back to this thread's heap.
    std::size_t before = heapInUse();
    zemXMLTag root = listOf(20000);
    EXPECT_GT(heapInUse(), before + 1000000);
    std::thread deleter([&] { zemDeleteXMLTag(root); });
    deleter.join();
    EXPECT_LE(heapInUse(), before + kSlack);

    // Made there, deleted here, after the maker ended and gave up its
    // current block (the sanitizer build counts every thread's heap).
    before = heapInUse();
    root = nullptr;
    std::thread maker([&] { root = listOf(20000); });
    maker.join();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(zemGetXMLTagSubTagCount(root), 20000u);
    zemDeleteXMLTag(root);
    EXPECT_LE(heapInUse(), before + kSlack);
}

TEST(ZemXmlBlocks, TreesBuiltSideBySideOutliveEachOther) {
    // Alternate between two trees so that their tags share blocks.
    zemXMLTag a = zemCreateXMLTag("r");
    zemXMLTag b = zemCreateXMLTag("r");
    for (uint32_t i = 0; i < 5000; ++i) {
        for (zemXMLTag root : {a, b}) {
            zemXMLTag v = zemCreateXMLTag("v");
            zemSetXMLTagValue(v, std::to_string(root == a ? i : 5000 + i).c_str());
            zemAddXMLTagSubTag(root, zemGetXMLTagSubTagCount(root), v);
        }
    }
    zemDeleteXMLTag(a);
    const char* text = zemXMLToString(b);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text == expectedList(5000, 5000));
    zemDeleteXMLTag(b);

    // Made on another thread while this one makes its own.
    zemXMLTag mine = listOf(3000);
    zemXMLTag theirs = nullptr;
    std::thread maker([&] { theirs = listOf(3000); });
    maker.join();
    zemDeleteXMLTag(mine);
    text = zemXMLToString(theirs);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text == expectedList(0, 3000));
    zemDeleteXMLTag(theirs);
}

TEST(ZemXmlBlocks, SettingATextAgainAndAgainHoldsOneCopy) {
    zemXMLTag tag = zemCreateXMLTag("r");
    std::string text(100, 'x');
    zemSetXMLTagValue(tag, text.c_str());
    std::size_t before = heapInUse();
    for (int i = 0; i < 100000; ++i) {
        text[i % 100] = char('a' + i % 26);
        zemSetXMLTagValue(tag, text.c_str());
    }
    EXPECT_LE(heapInUse(), before + kSlack);
    EXPECT_EQ(std::string(zemGetXMLTagValue(tag)), text);
    zemDeleteXMLTag(tag);
}

}  // namespace
