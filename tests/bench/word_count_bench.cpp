// The word count every dictation's figures come from: a typical dictation
// per script, and a long paragraph (what the History page's card reads).
// Run: build/native/tests/bench/word_count_bench --benchmark_repetitions=5
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>

#include "models/dictation_item.h"

namespace {

// DoNotOptimize keeps the compiler from dropping a call whose result goes unused. The size is in
// UTF-8 bytes, not characters, so rates across scripts compare bytes.
void count(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(quelvar::DictationItem::countWords(text));
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

// Appends whole pieces, so no multi-byte character is cut and the result may run slightly over:
// 83-byte pieces reach 2097152 at 25267 copies, 2097161 bytes. The piece must not be empty, or the
// loop never ends.
std::string repeated(const std::string& piece, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
}

const std::string kEnglish = "Draft an email to Sarah about the new design mockups and ask for feedback, please.";
const std::string kJapanese = "明日の午後三時に会議室で打ち合わせをしましょう。";
const std::string kHebrew = "הפגישה נדחתה ליום שלישי הבא, תודה לכולם.";
const std::string kThai = "สวัสดีครับ ผมชอบกินข้าวมาก";

BENCHMARK_CAPTURE(count, english_line, kEnglish);
BENCHMARK_CAPTURE(count, japanese_line, kJapanese);
BENCHMARK_CAPTURE(count, hebrew_line, kHebrew);
BENCHMARK_CAPTURE(count, thai_line, kThai);
// The added space keeps neighbouring copies' words apart. The text is built before the timed loop
// starts, so its cost is not measured.
BENCHMARK_CAPTURE(count, english_2MB, repeated(kEnglish + " ", 2 << 20))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(count, hebrew_2MB, repeated(kHebrew + " ", 2 << 20))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(count, thai_2MB, repeated(kThai + " ", 2 << 20))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
