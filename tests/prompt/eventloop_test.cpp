#include "prompt/eventloop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../support/key_names.h"
#include "../support/term_fakes.h"

namespace prompt {
namespace {

using testing_term::NoInput;  // the loop's tests post batches themselves

KeyBatch batchOf(std::string bytes) {
  KeyDecoder d;
  KeyBatch b;
  d.Decode(bytes, true, b);
  return b;
}

// Takes keys as the prompt does: Enter picks and quits, Ctrl-C quits.
struct Picker {
  explicit Picker(EventLoop& l) : loop(l) {}
  EventLoop::Handled operator()(const KeyBatch& b) {
    for (std::size_t i = 0; i < b.keys.size(); ++i) {
      keys.push_back(testing_keys::KeyName(b.keys[i].key));
      if (b.keys[i].key == term::CtrlKey('M') || b.keys[i].key == term::CtrlKey('C')) {
        loop.Stop();
        return {i + 1, {}};
      }
    }
    return {b.keys.size(), {}};
  }
  EventLoop& loop;
  std::vector<std::string> keys;
};

base::Status runLoop(EventLoop& loop, Picker& picker) {
  return loop.Loop({}, std::ref(picker), [] {});
}

TEST(EventLoopTest, TwoQuitRequestsEndTheLoopOnce) {
  // Enter, whose handler quits, then Ctrl-C: the loop ends once, and the
  // bytes after Enter are not its, but for the Ctrl-C, a second quit that
  // came with the first.
  NoInput in;
  EventLoop loop;
  Picker picker(loop);
  ASSERT_TRUE(loop.Post(batchOf("\r\x03rest"), {}));
  EXPECT_TRUE(runLoop(loop, picker));
  EXPECT_EQ(picker.keys, std::vector<std::string>{"Enter"});
  EXPECT_EQ(loop.TakeUnused(), "rest");
}

TEST(EventLoopTest, QuitAlreadyPostedComesBeforeQueuedKeys) {
  NoInput in;
  EventLoop loop;
  Picker picker(loop);
  loop.Stop();
  loop.Stop();
  ASSERT_FALSE(loop.Post(batchOf("\r"), {}));  // a quit is pending: refused
  EXPECT_TRUE(runLoop(loop, picker));
  EXPECT_TRUE(picker.keys.empty());
}

TEST(EventLoopTest, HandlerErrorAndReadErrorEndTheLoop) {
  NoInput in;
  {
    EventLoop loop;
    ASSERT_TRUE(loop.Post(batchOf("ab"), {}));
    auto st = loop.Loop({}, [](const KeyBatch&) { return EventLoop::Handled{1, base::Fail("boom")}; },
                        [] {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "boom");
    EXPECT_EQ(loop.TakeUnused(), "b");
  }
  {
    EventLoop loop;
    Picker picker(loop);
    KeyBatch b = batchOf("j");
    b.err = base::Error("gone");
    ASSERT_TRUE(loop.Post(std::move(b), {}));
    auto st = runLoop(loop, picker);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "gone");
    EXPECT_EQ(picker.keys, std::vector<std::string>{"j"});  // the keys before it count
  }
}

TEST(EventLoopTest, KeyTaskBatchesWhatArrivedTogetherAndEndsOnStop) {
  testing_term::Pipe pipe;
  term::FdReader in(pipe.r);
  EventLoop loop;
  // A paste of 10,000 bytes and Ctrl-C behind it, all written before the
  // key task starts: one batch, or a few of at most kMaxRead bytes.
  const std::string paste(10000, 'x');
  pipe.put(paste + "\x03" + "after");
  std::vector<std::size_t> sizes;
  std::jthread keys([&](std::stop_token st) { loop.ReadKeys(in, st); });
  auto st = loop.Loop({},
                      [&](const KeyBatch& b) -> EventLoop::Handled {
                        sizes.push_back(b.keys.size());
                        for (std::size_t i = 0; i < b.keys.size(); ++i) {
                          if (b.keys[i].key == term::CtrlKey('C')) {
                            loop.Stop();
                            return {i + 1, {}};
                          }
                        }
                        return {b.keys.size(), {}};
                      },
                      [] {});
  keys.request_stop();
  keys.join();
  ASSERT_TRUE(st);
  std::size_t total = 0;
  for (std::size_t n : sizes) total += n;
  EXPECT_GE(total, 10001u);
  EXPECT_LE(sizes.size(), 3u);
  EXPECT_EQ(loop.TakeUnused(), "after");
}

TEST(EventLoopTest, NothingOfAPasteIsHandedOn) {
  // Enter, then a paste (finished, or cut off by the end of the input):
  // the next reader gets what was typed around it only.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\rab\x1b[200~rm -rf\r\x1b[201~cd", "abcd"},
      {"\rab\x1b[200~rm -rf\r", "ab"},
      {"\rab", "ab"},
  };
  for (const auto& [typed, handed] : cases) {
    SCOPED_TRACE(::testing::PrintToString(typed));
    testing_term::Pipe pipe;
    term::FdReader in(pipe.r);
    EventLoop loop;
    pipe.put(typed);
    Picker picker(loop);
    std::jthread keys([&](std::stop_token st) { loop.ReadKeys(in, st); });
    EXPECT_TRUE(runLoop(loop, picker));
    keys.request_stop();
    keys.join();
    EXPECT_EQ(picker.keys, std::vector<std::string>{"Enter"});
    EXPECT_EQ(loop.TakeUnused(), handed);
  }
}

}  // namespace
}  // namespace prompt
