// zemXML's trees on many threads: made on one thread and printed and deleted
// on another, while the making threads go on filling the blocks the tags
// share. Run with ThreadSanitizer in the thread stage.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zemXML.h"

namespace {

constexpr int kMakers = 4;
constexpr int kTakers = 4;
constexpr int kTreesPerMaker = 2000;

// A small tree: <order><id>N</id><line>..</line><line>..</line></order>.
zemXMLTag makeTree(int n) {
    zemXMLTag order = zemCreateXMLTag("order");
    zemXMLTag id = zemCreateXMLTag("id");
    zemSetXMLTagValue(id, std::to_string(n).c_str());
    zemAddXMLTagSubTag(order, 0, id);
    for (uint32_t i = 1; i <= 2; ++i) {
        zemXMLTag line = zemCreateXMLTag("line");
        zemSetXMLTagValue(line, i == 1 ? "tea" : "cup");
        zemAddXMLTagSubTag(order, i, line);
    }
    return order;
}

std::string expectedText(int n) {
    return "<order><id>" + std::to_string(n) + "</id><line>tea</line><line>cup</line></order>";
}

struct Handed {
    zemXMLTag tree;
    int n;
    zemXMLTag note = nullptr;  // a sub-tag of tree without a text yet
};

// Trees handed from the threads that make them to those that print and delete them.
class Hand {
  public:
    void give(Handed h) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            trees_.push_back(h);
        }
        ready_.notify_one();
    }
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }
    // False once closed and empty.
    bool take(Handed& out) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !trees_.empty(); });
        if (trees_.empty()) return false;
        out = trees_.front();
        trees_.pop_front();
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Handed> trees_;
    bool closed_ = false;
};

TEST(ZemXmlThreads, TreesMadeOnOneThreadArePrintedAndDeletedOnAnother) {
    Hand hand;
    std::vector<int> wrong(kTakers, 0), taken(kTakers, 0);
    std::vector<std::thread> takers;
    for (int t = 0; t < kTakers; ++t)
        takers.emplace_back([&, t] {
            Handed h{};
            while (hand.take(h)) {
                const char* text = zemXMLToString(h.tree);
                if (text == nullptr || text != expectedText(h.n)) ++wrong[t];
                zemDeleteXMLTag(h.tree);
                ++taken[t];
            }
        });
    std::vector<std::thread> makers;
    for (int m = 0; m < kMakers; ++m)
        makers.emplace_back([&, m] {
            // Every other tree stays here, made and deleted on this thread
            // while the others' tags still share its blocks.
            for (int i = 0; i < kTreesPerMaker; ++i) {
                const int n = m * kTreesPerMaker + i;
                zemXMLTag tree = makeTree(n);
                if (i % 2 == 0) {
                    hand.give({tree, n});
                } else {
                    zemXMLTag parsed = zemXMLFromString(zemXMLToString(tree));
                    EXPECT_NE(parsed, nullptr);
                    zemDeleteXMLTag(tree);
                    zemDeleteXMLTag(parsed);
                }
            }
        });
    for (std::thread& t : makers) t.join();
    hand.close();
    for (std::thread& t : takers) t.join();

    int all = 0;
    for (int t = 0; t < kTakers; ++t) {
        EXPECT_EQ(wrong[t], 0) << "taker " << t;
        all += taken[t];
    }
    EXPECT_EQ(all, kMakers * kTreesPerMaker / 2);
}

// A text set on a tag that another thread made and goes on making tags
// beside: it must not go into that thread's block, which only its maker fills.
TEST(ZemXmlThreads, TextsSetOnAnotherThreadThanTheTagsMaker) {
    Hand hand;
    std::vector<int> wrong(kTakers, 0);
    std::vector<std::thread> takers;
    for (int t = 0; t < kTakers; ++t)
        takers.emplace_back([&, t] {
            Handed h{};
            while (hand.take(h)) {
                const std::string note = "n" + std::to_string(h.n);
                zemSetXMLTagValue(h.note, note.c_str());
                std::string expected = expectedText(h.n);
                expected.insert(expected.size() - 8, "<note>" + note + "</note>");
                const char* text = zemXMLToString(h.tree);
                if (text == nullptr || text != expected) ++wrong[t];
                zemDeleteXMLTag(h.tree);
            }
        });
    std::vector<std::thread> makers;
    for (int m = 0; m < kMakers; ++m)
        makers.emplace_back([&, m] {
            for (int i = 0; i < kTreesPerMaker; ++i) {
                const int n = m * kTreesPerMaker + i;
                zemXMLTag tree = makeTree(n);
                zemXMLTag note = zemCreateXMLTag("note");
                zemAddXMLTagSubTag(tree, zemGetXMLTagSubTagCount(tree), note);
                hand.give({tree, n, note});
            }
        });
    for (std::thread& t : makers) t.join();
    hand.close();
    for (std::thread& t : takers) t.join();
    for (int t = 0; t < kTakers; ++t) EXPECT_EQ(wrong[t], 0) << "taker " << t;
}

}  // namespace
