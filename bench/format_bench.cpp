// SPDX-License-Identifier: Apache-2.0
// The message-format engine on the service client's status message and on a
// choice that nests placeholders two levels deep.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "messages/Messages.h"
#include "textformat/MessageFormat.h"

namespace {

// Both benchmarks prepare their pattern before the loop, so the time covers only the formatting
// call and the string it builds. This one passes its argument directly, the other through an
// argument array.
void BM_FormatStatusMessage(benchmark::State& state) {
  const char16_t* pattern = TextFormat::Msg::kUnexpectedHttpStatus.text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(TextFormat::format_message(pattern, 404u));
  }
}
BENCHMARK(BM_FormatStatusMessage);

void BM_FormatNestedChoice(benchmark::State& state) {
  using TextFormat::MessageArgument;
  const std::u16string pattern =
      u"{0,choice,0#No files|1#One file in {1}|1<{0} files in {1}{2,choice,0#|0<\uF800, \uF800"
      u"{2,concord,0#one error|1#{2} errors}}}.";
  std::vector<MessageArgument> arguments;
  // Only this argument varies between runs; it picks the outer branch.
  arguments.emplace_back(std::int64_t{state.range(0)});
  arguments.emplace_back(u"C:\\Users\\someone\\Documents");
  arguments.emplace_back(std::int64_t{3});
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        TextFormat::format_message(pattern, arguments.data(), arguments.size()));
  }
}
// 0 and 1 take the short branches; 1234 falls under 1< and alone reaches the nested choices, where
// argument 2 is 3.
BENCHMARK(BM_FormatNestedChoice)->Arg(0)->Arg(1)->Arg(1234);

}  // namespace
