// What plain text pays for complex-script support: the quick scan every line
// goes through before ImGui draws it, and for comparison what a line that
// needs it costs to itemise (FriBidi and the script runs).
#include <benchmark/benchmark.h>

#include <string>

#include "text_layout.h"

namespace {

using quelvar::engine::itemiseLine;
using quelvar::engine::needsComplexLayout;

void scan(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(needsComplexLayout(text.data(), text.data() + text.size()));
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

void itemise(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(itemiseLine(text.data(), text.data() + text.size()));
}

const std::string kEnglish = "Draft an email to Sarah about the new design mockups and ask for feedback.";
const std::string kGerman = "Die Besprechung wurde auf nächsten Dienstag verschoben, Grüße an alle.";
const std::string kChinese = "我们明天下午三点在会议室开会。";
const std::string kMixed = "Meeting at 3 pm في المكتب";

BENCHMARK_CAPTURE(scan, english_line, kEnglish);
BENCHMARK_CAPTURE(scan, german_line, kGerman);
BENCHMARK_CAPTURE(scan, chinese_line, kChinese);
BENCHMARK_CAPTURE(scan, mixed_arabic_line, kMixed);
BENCHMARK_CAPTURE(itemise, mixed_arabic_line, kMixed);

}  // namespace

BENCHMARK_MAIN();
