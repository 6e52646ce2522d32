// sanitize_file_name and sanitize_upload_name.
#include "recording/name_guards.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>

using quellary::recording::sanitize_file_name;
using quellary::recording::sanitize_upload_name;

namespace {

// These are whole messages, compared for equality with result.error(). A change of wording in the
// guard has to be repeated here, and the random test below also accepts these two texts and
// nothing else.
constexpr const char* kInvalid = "Invalid filename";
constexpr const char* kReserved = "Reserved filename";

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Whether a byte string is well-formed UTF-8 (ICU's converter reports any ill-formed sequence).
bool is_valid_utf8(const std::string& s) {
  // The status must start as U_ZERO_ERROR, because ICU functions return at once when they are
  // handed a failure.
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  // With a null buffer of capacity 0, ICU only measures the text. Well-formed input therefore ends
  // in U_BUFFER_OVERFLOW_ERROR, or in the not-terminated warning when the string is empty, and
  // both count as success below. The explicit length makes a NUL byte part of the text instead of
  // its end.
  u_strFromUTF8(nullptr, 0, &needed, s.data(), static_cast<int32_t>(s.size()), &status);
  return status == U_ZERO_ERROR || status == U_BUFFER_OVERFLOW_ERROR ||
         status == U_STRING_NOT_TERMINATED_WARNING;
}

std::size_t scalar_count(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// One row of a table. A row that sets cleaned leaves error empty, since run reads error only when
// cleaned is nullopt.
struct FileNameCase {
  const char* label;
  std::string input;
  std::optional<std::string> cleaned;  // nullopt: the error below
  std::string error;
};

// Checks one row. The ASSERT lines guard the use of *result and result.error(), which are each
// meaningful in one outcome only. A failed ASSERT returns from run, not from the calling test, so
// the remaining rows of a table are still tried; the label tells which row failed.
void run(const FileNameCase& c) {
  auto result = sanitize_file_name(c.input);
  if (c.cleaned) {
    ASSERT_TRUE(result.ok()) << c.label << ": " << result.error();
    EXPECT_EQ(*result, *c.cleaned) << c.label;
  } else {
    ASSERT_FALSE(result.ok()) << c.label << ": cleaned to '" << *result << "'";
    EXPECT_EQ(result.error(), c.error) << c.label;
  }
}

// The documented cases, row by row.
TEST(SanitizeFileName, DocumentedCases) {
  // The last rows pin the two limits, 120 characters and 200 bytes. 130 letters are cut by the
  // first. 120 characters of three bytes are cut by the second: 66 take 198 bytes and a 67th would
  // make 201. Fifty characters of four bytes fill the 200 bytes exactly, while 70 letters of two
  // bytes, 140 bytes, stay under both.
  const FileNameCase cases[] = {
      {"forbidden characters", "Meeting: Q3/Q4 <final>", "Meeting Q3Q4 final", ""},
      {"two blanks, notes, two blanks", "  notes  ", "notes", ""},
      {"trailing full stops and blanks", "report. . .", "report", ""},
      {"three full stops", "...", std::nullopt, kInvalid},
      {"only blanks", "     ", std::nullopt, kInvalid},
      {"empty", "", std::nullopt, kInvalid},
      {"leading full stop", ".hidden", std::nullopt, kInvalid},
      {"three question marks", "???", std::nullopt, kInvalid},
      {"a tab vanishes", "a\tb", "ab", ""},
      {"con", "con", std::nullopt, kReserved},
      {"Con", "Con", std::nullopt, kReserved},
      {"CON", "CON", std::nullopt, kReserved},
      {"nul with blanks around it", "  nul  ", std::nullopt, kReserved},
      {"COM0", "COM0", "COM0", ""},
      {"LPT10", "LPT10", "LPT10", ""},
      {"CONSOLE", "CONSOLE", "CONSOLE", ""},
      {"CON1", "CON1", "CON1", ""},
      {"130 ASCII letters", repeat("a", 130), repeat("a", 120), ""},
      {"70 letters of two bytes", repeat("\u00e9", 70), repeat("\u00e9", 70), ""},
      {"120 characters of three bytes", repeat("\u20ac", 120), repeat("\u20ac", 66), ""},
      {"51 characters of four bytes", repeat("\U0001F600", 51), repeat("\U0001F600", 50), ""},
  };
  for (const auto& c : cases) run(c);
}

// The list is 4 device names plus COM1 to COM9 and LPT1 to LPT9. COM0 and LPT10 are ordinary
// names, as the table above shows.
TEST(SanitizeFileName, AllTwentyTwoReservedNamesInAnyAsciiCase) {
  const char* names[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                         "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                         "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  for (std::string name : names) {
    run({"upper", name, std::nullopt, kReserved});
    std::string lower = name;
    // The cast to unsigned char is what std::tolower requires, as a negative char would be
    // undefined behaviour. Digits come back unchanged, so COM1 becomes com1.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    run({"lower", lower, std::nullopt, kReserved});
    std::string mixed = lower;
    // Raising the second letter gives cOn or cOm1, a pattern that a comparison with just the
    // upper, lower and capitalised spellings would miss.
    mixed[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[1])));
    run({"mixed", mixed, std::nullopt, kReserved});
  }
}

TEST(SanitizeFileName, ReservedNamesMatchOnlyAsWholeNames) {
  const FileNameCase cases[] = {
      {"a name that begins with NUL", "NULL", "NULL", ""},
      {"a reserved name after the trailing dots go", "CON...", std::nullopt, kReserved},
      {"a reserved name after a forbidden character goes", "A<UX", std::nullopt, kReserved},
      {"a reserved name after the trim", "\u3000prn\u00a0", std::nullopt, kReserved},
      {"the stem only: an extension makes it pass", "NUL.x", "NUL.x", ""},
      {"COM followed by a superscript digit", "COM\u00b9", "COM\u00b9", ""},
      {"fullwidth letters are not A-Z", "\uff23\uff2f\uff2e", "\uff23\uff2f\uff2e", ""},
      {"a non-ASCII letter is compared exactly", "\u0130UX", "\u0130UX", ""},
      {"an inner blank", "CO N", "CO N", ""},
      {"COM10", "com10", "com10", ""},
  };
  for (const auto& c : cases) run(c);
}

TEST(SanitizeFileName, ForbiddenAndControlCharacters) {
  // Some literals are split because a \x escape takes in as many hex digits as follow, so "\x1fb"
  // would be one escape and not a control and a letter. The embedded NUL needs the std::string
  // constructor with a length, since a plain literal would end at it. "../../etc/passwd" loses its
  // solidi, becomes "....etcpasswd" and is refused for the leading full stop.
  const FileNameCase cases[] = {
      {"each forbidden character", "a<b>c:d\"e/f\\g|h?i*j", "abcdefghij", ""},
      {"C0 controls",
       "a\x01\x0a\x0d\x1f"
       "b",
       "ab", ""},
      {"an embedded NUL", std::string("a\0b", 3), "ab", ""},
      {"DEL and C1 controls",
       "a\x7f\u0080\u0085\u009f"
       "b",
       "ab", ""},
      {"U+00A0 is not a control", "a\u00a0b", "a\u00a0b", ""},
      {"only forbidden characters", "<>:\"/\\|?*", std::nullopt, kInvalid},
      {"a path made harmless", "../../etc/passwd", std::nullopt, kInvalid},
      {"a Windows path made harmless", "C:\\Users\\me", "CUsersme", ""},
  };
  for (const auto& c : cases) run(c);
}

TEST(SanitizeFileName, TrimmingAndTrailingFullStops) {
  const FileNameCase cases[] = {
      {"Unicode White_Space at both ends", "\u00a0\u2003\u3000name\u2028\u205f", "name", ""},
      {"inner white space stays", "a \u3000 b", "a \u3000 b", ""},
      {"a zero-width space is not White_Space", "\u200bname", "\u200bname", ""},
      {"a full stop after the trim", "\u3000.name", std::nullopt, kInvalid},
      {"a blank then a full stop at the start", " .name", std::nullopt, kInvalid},
      {"a full stop inside stays", "v1.2 notes", "v1.2 notes", ""},
      {"trailing dots, then blanks, then dots", "talk . . ..  ", "talk", ""},
      {"the tail strip removes only '.' and ' ', after the trim", "name\u00a0.", "name\u00a0", ""},
      {"a blank and full stops only", " . ", std::nullopt, kInvalid},
      {"unicode letters stay", "Sitzung \u00fcber \u65e5\u672c", "Sitzung \u00fcber \u65e5\u672c", ""},
  };
  for (const auto& c : cases) run(c);
}

TEST(SanitizeFileName, TheLimitsApplyAfterTheRemovalAndBeforeTheTrim) {
  // Order decides these results. Ten blanks and 120 letters are cut to 120 characters first and
  // trimmed second, which leaves 110 letters; ten question marks are removed before counting and
  // cost nothing. 99 letters of two bytes take 198 bytes, so a three-byte character does not fit,
  // and copying stops there even though the 'z' after it would. 130 blanks fill the whole limit,
  // so "name" is never reached and the trimmed result is empty.
  const FileNameCase cases[] = {
      {"exactly 120 characters", repeat("a", 120), repeat("a", 120), ""},
      {"leading blanks count towards the limit", repeat(" ", 10) + repeat("a", 120), repeat("a", 110), ""},
      {"removed characters do not count", repeat("?", 10) + repeat("a", 120), repeat("a", 120), ""},
      {"removed controls do not count", repeat("\t", 50) + repeat("b", 125), repeat("b", 120), ""},
      {"a cut that leaves a trailing blank", repeat("a", 119) + " b", repeat("a", 119), ""},
      {"a cut inside trailing dots", repeat("a", 118) + "...x", repeat("a", 118), ""},
      {"the byte limit with a mix", repeat("\u20ac", 66) + "ab" + "c", repeat("\u20ac", 66) + "ab", ""},
      {"the character limit reached first", repeat("a", 198) + "\u20ac", repeat("a", 120), ""},
      {"the byte limit reached first", repeat("\u20ac", 60) + repeat("a", 19) + "\u20ac" + "z",
       repeat("\u20ac", 60) + repeat("a", 19), ""},
      {"the character that does not fit ends the copy, though a later one would fit",
       repeat("\u00e9", 99) + "\u20ac" + "z", repeat("\u00e9", 99), ""},
      {"blanks only beyond the limit", repeat(" ", 130) + "name", std::nullopt, kInvalid},
  };
  for (const auto& c : cases) run(c);
}

TEST(SanitizeFileName, IllFormedUtf8BecomesReplacementCharacters) {
  const std::string fffd = "\ufffd";
  // The number of U+FFFD follows how far a sequence was valid. E2 82 is a correct start cut short
  // and gives one; C0 AF can start nothing and gives one per byte. The overlong forms must not be
  // decoded to '/' or '.', or the first would vanish and the second would be refused as a leading
  // full stop.
  const FileNameCase cases[] = {
      {"a stray byte",
       "ab\xff"
       "cd",
       "ab" + fffd + "cd", ""},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "a" + fffd + "b", ""},
      {"a truncated sequence at the end", "a\xe2\x82", "a" + fffd, ""},
      {"a truncated sequence before ASCII",
       "\xe2\x82"
       "a",
       fffd + "a", ""},
      {"an overlong solidus is not a solidus",
       "a\xc0\xaf"
       "b",
       "a" + fffd + fffd + "b", ""},
      {"an overlong full stop does not lead",
       "\xc0\xae"
       "x",
       fffd + fffd + "x", ""},
      {"a surrogate", "\xed\xa0\x80", fffd + fffd + fffd, ""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd, ""},
      {"F5 and above", "\xf5\x80", fffd + fffd, ""},
      {"a four-byte start cut short",
       "\xf0\x9f\x98"
       "!",
       fffd + "!", ""},
  };
  for (const auto& c : cases) run(c);
}

TEST(SanitizeFileName, OutputIsAlwaysWellFormedAndWithinTheLimits) {
  // A fixed seed gives the same inputs on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(1108);
  std::uniform_int_distribution<int> length(0, 400);
  // The distribution is over int and cast later, because the standard does not allow a character
  // type as its parameter.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    // Lengths of up to 400 bytes go well past both limits, so cuts are exercised together with
    // ill-formed input.
    std::string input(static_cast<std::size_t>(length(random)), '\0');
    for (char& ch : input) ch = static_cast<char>(byte(random));
    auto result = sanitize_file_name(input);
    // A random input has no known answer, so only the properties that hold for a success are
    // checked. Size is measured on the output, since one bad input byte can grow to the three
    // bytes of U+FFFD.
    if (result.ok()) {
      EXPECT_TRUE(is_valid_utf8(*result));
      EXPECT_LE(result->size(), 200u);
      EXPECT_LE(scalar_count(*result), 120u);
      EXPECT_FALSE(result->empty());
      EXPECT_NE(result->front(), '.');
      EXPECT_NE(result->back(), '.');
      // Only the plain blank is ruled out at the end: a no-break space can remain there, as the
      // trimming table shows.
      EXPECT_NE(result->back(), ' ');
    } else {
      EXPECT_TRUE(result.error() == kInvalid || result.error() == kReserved) << result.error();
    }
    // This function returns a plain string and has no error case. Its result may be empty and has
    // no length limit, which leaves well-formedness as the one property to check.
    const std::string upload = sanitize_upload_name(input);
    EXPECT_TRUE(is_valid_utf8(upload));
  }
}

TEST(SanitizeUploadName, KeepsLettersDigitsAndFiveMarks) {
  struct Case {
    const char* label;
    std::string input;
    std::string expected;
  };
  // Letters are kept by the Unicode Alphabetic property, which is why a Devanagari vowel sign
  // stays and a combining accent goes, and numbers include letter numbers and fractions. What does
  // not qualify is dropped, not replaced: "../..\\./" comes down to its five full stops, and
  // ill-formed bytes leave no U+FFFD, unlike in sanitize_file_name.
  const Case cases[] = {
      {"blanks dropped, brackets kept", "My talk (final) 2.mp4", "Mytalk(final)2.mp4"},
      {"Greek letters, digits and a low line", "\u039f\u03bc\u03b9\u03bb\u03af\u03b1_2024.wav",
       "\u039f\u03bc\u03b9\u03bb\u03af\u03b1_2024.wav"},
      {"Chinese letters, digits and a low line", "\u4f1a\u8bae\u8bb0\u5f55_3.mp3",
       "\u4f1a\u8bae\u8bb0\u5f55_3.mp3"},
      {"full stops, solidi and reverse solidi", "../..\\./", "....."},
      {"blanks and other punctuation", "  !@#$%^&*+=,;'\"<>?/\\|~`{}[]  ", ""},
      {"empty", "", ""},
      {"the five kept characters", "()-._", "()-._"},
      {"U+00AA and U+00B2", "\u00aa\u00b2", "\u00aa\u00b2"},
      {"letter numbers (Nl) and fractions (No)", "\u216b\u00bd", "\u216b\u00bd"},
      {"Arabic-Indic digits (Nd)", "\u0663\u0664", "\u0663\u0664"},
      {"a combining accent is not alphabetic", "e\u0301", "e"},
      {"Devanagari vowel signs are alphabetic", "\u0915\u093f", "\u0915\u093f"},
      {"emoji and symbols", "a\U0001F600b\u20acc", "abc"},
      {"controls and other blanks", "a\tb\u00a0c\u3000d", "abcd"},
      {"look-alike separators", "a\u2215b\uff0fc", "abc"},
      {"ill-formed bytes are dropped",
       "a\xff"
       "b\xc0\xaf"
       "c\xed\xa0\x80"
       "d",
       "abcd"},
      {"no length limit", repeat("x", 1000), repeat("x", 1000)},
  };
  // The label is printed on a failure, and EXPECT lets the later rows run.
  for (const Case& c : cases) EXPECT_EQ(sanitize_upload_name(c.input), c.expected) << c.label;
}

}  // namespace
