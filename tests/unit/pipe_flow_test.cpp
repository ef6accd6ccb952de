// The DevTools pipe's reader under a flood: it stops reading while the loop
// has not taken what it was handed, so the browser waits on its writes and
// this program's memory stays bounded; every message then arrives, parsed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "browser/pipe_channel.h"
#include "platform/browser_process.h"
#include "support/real_time_loop.h"

using namespace quelvar;

namespace {

// A browser that writes `total` messages of `size` bytes as fast as it is read.
class FloodingPipe : public platform::DevToolsPipe {
public:
    FloodingPipe(std::size_t size, std::size_t total) : _total(total) {
        const std::string head = R"({"method":"Flood","params":{"text":")";
        _message = head + std::string(size - head.size() - 4, 'x') + "\"}}";
        _message.push_back('\0');
    }
    std::size_t read(char* buffer, std::size_t size) override {
        if (_stopped || _sent >= _total) {
            std::unique_lock lock(_mutex);
            _cv.wait(lock, [&] { return _stopped.load(); });
            return 0;
        }
        const std::size_t offset = _given % _message.size();
        const std::size_t n = std::min(size, _message.size() - offset);
        std::memcpy(buffer, _message.data() + offset, n);
        _given += n;
        if (offset + n == _message.size()) ++_sent;
        return n;
    }
    void writeAll(std::string_view) override {}
    void stop() override {
        {
            std::lock_guard lock(_mutex);
            _stopped = true;
        }
        _cv.notify_all();
    }
    std::atomic<std::size_t> _given{0};

private:
    std::string _message;
    std::size_t _total;
    std::atomic<std::size_t> _sent{0};
    std::atomic<bool> _stopped{false};
    std::mutex _mutex;
    std::condition_variable _cv;
};

}  // namespace

TEST(PipeFlow, TheReaderWaitsForTheLoopAndEveryMessageArrives) {
    quelvar::testing::RealTimeLoop loop;
    constexpr std::size_t kSize = 1u << 20, kCount = 200;  // 200 MiB in all
    auto pipe = std::make_unique<FloodingPipe>(kSize, kCount);
    FloodingPipe* flood = pipe.get();
    PipeChannel channel(loop, std::move(pipe));
    std::size_t received = 0;
    channel.setOnMessage([&](Json message) {
        if (message.value("method", std::string()) == "Flood") ++received;
    });
    // The loop does not run: the reader fills its budget and stops there.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (flood->_given < PipeChannel::kMaxQueuedBytes && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_GE(flood->_given.load(), PipeChannel::kMaxQueuedBytes);
    const std::size_t bound = PipeChannel::kMaxQueuedBytes + 2 * kSize + (1u << 16);
    // A reader without back-pressure reads on at memory speed meanwhile.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_LE(flood->_given.load(), bound);
    }
    // Once the loop takes them, every message comes, in full.
    EXPECT_TRUE(loop.runUntil([&] { return received == kCount; }, 60000)) << received;
    EXPECT_EQ(received, kCount);
    channel.close();
}
