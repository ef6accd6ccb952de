#pragma once
// A dictation controller on a scripted page, the stand-in desktop (floating
// bar messages, clipboard, paste keys) and a history database in a scratch
// folder, all on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fake_page.h"
#include "host_messages.h"
#include "services/dictation_controller.h"
#include "services/history/history_database_service.h"
#include "services/hud_service.h"
#include "services/paste_service.h"
#include "support/desktop_fixture.h"

namespace quelvar::testing {

constexpr platform::WindowHandle kMainHwnd = 0x4242;

class DictationTest : public DesktopTest {
public:
    DictationTest() {
        desk().windows.push_back({kMainWindowClass, kMainWindowTitle, kMainHwnd});
        desk().activeWindow = kMainHwnd;
    }

    DictationController::Options options() {
        DictationController::Options o;
        o.loop = &loop;
        o.wallClockMicros = [this] { return wallMicros + loop.now() * 1000; };
        return o;
    }

    // A controller whose first history load has finished.
    std::unique_ptr<DictationController> makeController() {
        auto c = std::make_unique<DictationController>(page, *db, options());
        EXPECT_TRUE(loop.runUntil([&] { return c->historyLoaded(); }));
        return c;
    }

    // Runs a task to its end on the virtual clock (10 ms steps).
    template <typename T>
    void finish(Task<T>& task, Millis limitMs = 60000) {
        for (Millis t = 0; t < limitMs && !task.isReady(); t += 10) loop.advance(10);
        ASSERT_TRUE(task.isReady());
    }

    // Starts a dictation and checks it is recording.
    void start(DictationController& c) {
        auto t = c.startRecording();
        finish(t);
        ASSERT_TRUE(t.get());
        ASSERT_EQ(c.status(), DictationStatus::recording);
    }
    void stop(DictationController& c) {
        auto t = c.stopRecordingAndTranscribe();
        finish(t);
    }

    // The floating bar states posted so far, in order.
    std::vector<int> hudStates() const {
        std::vector<int> states;
        for (const auto& m : platform::standin::desktop().posted)
            if (m.msg == WM_HUD_STATE) states.push_back(int(m.wParam));
        return states;
    }

    // How many Ctrl+V sequences were typed.
    int pastes() const {
        int n = 0;
        for (const auto& e : platform::standin::desktop().keyEvents)
            n += e.vk == platform::kVkV && e.flags == 0;
        return n;
    }

    // A value read from the store once it has answered.
    template <typename T>
    T stored(Task<T> task) {
        EXPECT_TRUE(loop.runUntil([&] { return task.isReady(); }));
        return task.get();
    }
    void wait(Task<void> task) {
        EXPECT_TRUE(loop.runUntil([&] { return task.isReady(); }));
        task.get();
    }
    std::int64_t storedCount() { return stored(db->getTotalCount()); }

    std::int64_t wallMicros = 1'750'000'000'000'000;
    static std::unique_ptr<HistoryDatabaseService> storeAt(const std::filesystem::path& file) {
        HistoryDatabaseService::Options o;
        o.databasePath = file;
        return std::make_unique<HistoryDatabaseService>(std::move(o));
    }
    std::unique_ptr<HistoryDatabaseService> db = storeAt(_dir.path() / "quelvar.db");
    FakePage page{loop};
};

}  // namespace quelvar::testing
