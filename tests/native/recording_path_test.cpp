// Dated recording names and their collisions.
#include "recording/recording_path.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

#include "temp_home.h"

namespace quellary::recording {
namespace {

// The month counts from 0 and the year from 1900, as std::tm has them, so at(5, 2, 9, 7) is 5
// March 2026, 09:07. Fields not set here stay zero.
std::tm at(int day, int month, int hour, int minute) {
  std::tm t{};
  t.tm_mday = day;
  t.tm_mon = month;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_year = 126;
  return t;
}

TEST(RecordingPathTest, NamesCarryTheKindAndTheMinute) {
  testing::TempDir dir;
  struct Case {
    std::string kind;
    std::tm when;
    std::string name;
  };
  // Only the exact kinds "mic" and "system" get a prefix of their own; "MIC" and "upload" come
  // through unchanged, so the match is case-sensitive. Day, hour and minute are padded to two
  // digits.
  const Case cases[] = {
      {"mic", at(5, 2, 9, 7), "Mic_05-Mar_09-07.wav"},
      {"system", at(28, 10, 17, 30), "Desktop_28-Nov_17-30.wav"},
      {"MIC", at(1, 0, 0, 0), "MIC_01-Jan_00-00.wav"},
      {"upload", at(31, 11, 23, 59), "upload_31-Dec_23-59.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(make_recording_path(c.kind, dir.path(), c.when), c.name) << c.kind;
}

TEST(RecordingPathTest, MonthsAreEnglishWhateverTheLocale) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A locale with other month names, when the machine has one; the names must not follow it.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  std::string saved = previous ? previous : "C";
  for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) std::setlocale(LC_ALL, locale);
  for (int m = 0; m < 12; ++m)
    EXPECT_EQ(recording_time_part(at(9, m, 8, 5)), std::string("09-") + months[m] + "_08-05");
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECTs, which carry on after a failure, so this line is still reached.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(RecordingPathTest, TakenNamesAreSkippedInOrder) {
  struct Case {
    const char* label;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string name;
  };
  // A number is taken when its stem exists as a WAV or as an MP3: in the long case _2 and _8 exist
  // only as MP3s, yet the answer is _10. Numbering starts at _2, and gaps are filled.
  const Case cases[] = {
      {"an empty folder", {}, {}, "Mic_05-Mar_09-07.wav"},
      {"only the converted MP3 of that minute", {"Mic_05-Mar_09-07.mp3"}, {}, "Mic_05-Mar_09-07_2.wav"},
      {"an MP3 of that minute being written", {"Mic_05-Mar_09-07.mp3.part"}, {}, "Mic_05-Mar_09-07_2.wav"},
      {"the first free candidate in order",
       {"Mic_05-Mar_09-07.wav", "Mic_05-Mar_09-07_3.wav"},
       {},
       "Mic_05-Mar_09-07_2.wav"},
      {"a folder of that name counts as taken", {}, {"Mic_05-Mar_09-07.wav"}, "Mic_05-Mar_09-07_2.wav"},
      {"numbers go on past 9",
       {"Mic_05-Mar_09-07.wav", "Mic_05-Mar_09-07_2.mp3", "Mic_05-Mar_09-07_3.wav", "Mic_05-Mar_09-07_4.wav",
        "Mic_05-Mar_09-07_5.wav", "Mic_05-Mar_09-07_6.wav", "Mic_05-Mar_09-07_7.wav",
        "Mic_05-Mar_09-07_8.mp3", "Mic_05-Mar_09-07_9.wav"},
       {},
       "Mic_05-Mar_09-07_10.wav"},
      {"another minute is free", {"Mic_05-Mar_09-06.wav"}, {}, "Mic_05-Mar_09-07.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh folder for each case, so one case's files cannot take names in the next.
    testing::TempDir dir;
    for (const auto& f : c.files) std::ofstream(dir.path() / f) << "x";
    for (const auto& f : c.folders) std::filesystem::create_directory(dir.path() / f);
    EXPECT_EQ(make_recording_path("mic", dir.path(), at(5, 2, 9, 7)), c.name);
  }
}

TEST(RecordingPathTest, ADanglingLinkCountsAsAbsent) {
  testing::TempDir dir;
  // The target is never created, so an existence check that follows links finds nothing there.
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "Mic_05-Mar_09-07.wav");
  EXPECT_EQ(make_recording_path("mic", dir.path(), at(5, 2, 9, 7)), "Mic_05-Mar_09-07.wav");
}

TEST(RecordingPathTest, TheCurrentTimeFormIsCreatedInTheRecordingsFolder) {
  testing::TempHome home;
  auto name = make_recording_path("mic");
  EXPECT_EQ(name.rfind("Mic_", 0), 0u);
  // The clock decides the digits, so only the length is compared: 20 characters, where a suffix
  // such as _2 would give 22.
  EXPECT_EQ(name.size(), std::string("Mic_05-Mar_09-07.wav").size());
  EXPECT_TRUE(std::filesystem::is_directory(home.data() / "Quellary" / "recordings"));
}

}  // namespace
}  // namespace quellary::recording
