// Soak: threads and processes ask thousands of questions at once through
// the dispatcher, as installed, with the activity log on: the log keeps one
// whole line per allowed question, and rotates only whole generations.
#include <gtest/gtest.h>

#include <cstdio>

#include "soak_fixture.h"

namespace {

using soak::Crowd;
using soak::Installation;

constexpr int kThreads = 4;
constexpr int kProcesses = 2;
constexpr int kQuestions = 2000;

void ExpectEveryAnswerYes(const std::vector<soak::Result>& results) {
  for (const auto& r : results) {
    EXPECT_EQ(r.exitCode, 0u) << r.tag;
    EXPECT_EQ(r.run.wrongAnswers, 0) << r.tag;
  }
}

}  // namespace

TEST(Soak, ALargeLogHoldsExactlyOneWholeLinePerAllowedQuestion) {
  Installation installed(100 * 1024 * 1024);
  Crowd crowd(kThreads, kProcesses, kQuestions);
  crowd.Start();
  ExpectEveryAnswerYes(crowd.Finish());
  const auto numbers = soak::ByWriter(soak::ReadLines(ts::ReadFileBytes(installed.current())));
  std::vector<int> all(kQuestions);
  for (int i = 0; i < kQuestions; ++i) all[i] = i;
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(crowd.writers()));
  for (const auto& [tag, list] : numbers) EXPECT_EQ(list, all) << tag;
  EXPECT_EQ(ts::Entries(installed.logFolder()), std::set<std::wstring>{L"activity.txt"});
}

// Rotating often. Every line of the soak is equally long (L bytes), and a
// writer appends its line, reads the size and rotates under one lock that all
// writers take, so the log grows one whole line at a time and is renamed to
// the old generation at the line that takes it beyond maxlogfilesize, here
// 7L - 1: a generation is 7 lines. Only a writer whose wait budget is spent
// (the lock held for more than a second) appends without the lock and does
// not rotate, so that a line never waits without end; a generation then
// holds more than 7 lines, which a very loaded machine may see now and then.
// What must hold in every case:
// - whenever the old file is seen (by its directory entry, never opened: a
//   handle on it would refuse the rename), it is whole lines, at least 7: a
//   smaller one would be a generation cut short, a partial one renamed over
//   a full one;
// - at the end the old file is whole lines, at least 7, and so is the
//   current one;
// - each writer's numbers in old + current are consecutive and end with its
//   last question: no line lost, doubled or out of place at a rotation.
TEST(Soak, ASmallLogRotatesOftenAndReplacesAGenerationOnlyByAWholeOne) {
  constexpr int kPerGeneration = 7;
  const int64_t line = static_cast<int64_t>(soak::LineSize());
  Installation installed(static_cast<int32_t>(kPerGeneration * line - 1));
  Crowd crowd(kThreads, kProcesses, kQuestions);
  soak::SizeWatch watch(installed.old());
  crowd.Start();
  ExpectEveryAnswerYes(crowd.Finish());
  watch.Stop();

  int seen = 0, seenLarger = 0;
  for (const auto& [size, times] : watch.sizes()) {
    seen += times;
    if (size > kPerGeneration * line) seenLarger += times;
    EXPECT_TRUE(size % line == 0 && size >= kPerGeneration * line)
        << "an old generation of " << size << " bytes (" << size / line << " lines and " << size % line
        << " bytes) was seen " << times << " times";
  }
  EXPECT_GT(seen, 0);
  printf("the old generation seen %d times, %d of them larger than %d lines\n", seen, seenLarger, kPerGeneration);
  const auto old = soak::ReadLines(ts::ReadFileBytes(installed.old()));
  const auto current = soak::ReadLines(ts::ReadFileBytes(installed.current()));
  EXPECT_GE(old.size(), static_cast<std::size_t>(kPerGeneration));
  std::vector<soak::Entry> both = old;
  both.insert(both.end(), current.begin(), current.end());
  for (const auto& [tag, numbers] : soak::ByWriter(both)) {
    for (std::size_t i = 1; i < numbers.size(); ++i) {
      EXPECT_EQ(numbers[i - 1] + 1, numbers[i]) << tag << ": a line lost, doubled or out of place";
    }
    EXPECT_EQ(numbers.back(), kQuestions - 1) << tag;
  }
  const auto entries = ts::Entries(installed.logFolder());
  for (const auto& name : entries) {
    EXPECT_TRUE(name == L"activity.txt" || name == L"activity.old.txt") << ts::Narrow(name);
  }
}
