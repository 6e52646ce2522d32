// The recordings' WAV writer: the canonical header, finalisation on every way out, the 32-bit size limit.
#include "recording/wav_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "capture_rig.h"
#include "temp_home.h"

namespace quellary::recording {
namespace {

// The start of the header as the first test expects it, up to the "data" tag: these 36 bytes, 4
// for the tag and 4 for the data size make the 44 bytes of an empty file. Bytes 4 to 7 are where
// the RIFF size goes; it changes with the samples, so they stay 0 here and out of the comparison.
const unsigned char kHeaderStart[36] = {'R',  'I',  'F', 'F', 0,    0,    0, 0, 'W', 'A', 'V', 'E',
                                        'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                        0x80, 0x3E, 0,   0,   0x00, 0x7D, 0, 0, 2,   0,   16,  0};

// Four samples are far too few to fill the buffer, so the first read shows what create alone put
// on disk and the second what finalize added.
TEST(WavWriterTest, WritesTheCanonicalHeaderAndItsSizesOnFinalise) {
  testing::TempDir dir;
  auto path = dir.path() / "a.wav";
  auto writer = WavWriter::create(path);
  ASSERT_TRUE(writer) << writer.error();
  for (std::int16_t s : {1, -2, 32767, -32768}) ASSERT_TRUE(writer->write_sample(s));
  auto before = testing::read_wav(path);
  // With no data the RIFF size is still 36: it counts what follows its own first 8 bytes, 44 - 8.
  EXPECT_EQ(before.riff_size, 36u) << "the sizes say what reached the file: nothing until a flush";
  EXPECT_EQ(before.data_size, 0u);
  ASSERT_TRUE(writer->finalize());

  auto wav = testing::read_wav(path);
  // The comparison starts at byte 8, past the RIFF tag and size. The size is checked on its own
  // below: four samples of 2 bytes give 36 + 8.
  EXPECT_TRUE(std::equal(std::begin(kHeaderStart) + 8, std::end(kHeaderStart), wav.header.begin() + 8));
  EXPECT_EQ(std::string(wav.header.begin() + 36, wav.header.begin() + 40), "data");
  EXPECT_EQ(wav.riff_size, 36u + 8u);
  EXPECT_EQ(wav.data_size, 8u);
  EXPECT_EQ(wav.samples, (std::vector<std::int16_t>{1, -2, 32767, -32768}));
  EXPECT_FALSE(writer->write_sample(0)) << "a finalised writer takes no more";
}

TEST(WavWriterTest, ADroppedWriterFinalisesWhatItHolds) {
  testing::TempDir dir;
  auto path = dir.path() / "dropped.wav";
  {
    // The inner block destroys the writer before the file is read, with no call to finalize, so
    // the destructor has to write the rest. The 40,000 samples pass two automatic flushes of
    // 16,000 each and leave the last 8,000 in the buffer.
    auto writer = WavWriter::create(path);
    ASSERT_TRUE(writer);
    for (int i = 0; i < 40000; ++i) ASSERT_TRUE(writer->write_sample(static_cast<std::int16_t>(i)));
  }
  auto wav = testing::read_wav(path);
  EXPECT_EQ(wav.data_size, 80000u);
  EXPECT_EQ(wav.riff_size, 80036u);
  EXPECT_EQ(wav.samples.size(), 40000u);

  // A writer dropped without a single sample still leaves a complete header.
  auto empty = dir.path() / "empty.wav";
  { auto writer = WavWriter::create(empty); }
  EXPECT_EQ(std::filesystem::file_size(empty), 44u);
  EXPECT_EQ(testing::read_wav(empty).riff_size, 36u);
}

TEST(WavWriterTest, EveryFlushLeavesAValidFileBehind) {
  // What a killed program leaves: the file as the last flush wrote it, without a finalisation.
  testing::TempDir dir;
  auto path = dir.path() / "killed.wav";
  auto writer = WavWriter::create(path);
  ASSERT_TRUE(writer);
  // One sample more than a full buffer of 16,000. The last one stays in memory, so the file holds
  // 32,000 bytes although the writer has taken 32,002.
  for (int i = 0; i < 16001; ++i) ASSERT_TRUE(writer->write_sample(static_cast<std::int16_t>(i)));
  auto after_a_second = testing::read_wav(path);
  EXPECT_EQ(after_a_second.data_size, 32000u) << "one second of audio flushes by itself";
  EXPECT_EQ(after_a_second.riff_size, 32036u);
  EXPECT_EQ(after_a_second.samples.size(), 16000u);

  ASSERT_TRUE(writer->flush());
  // The writer is still open here: flush alone has to bring both the samples and the sizes up to
  // date. The values count from 0, so the 16,001st sample is 16000.
  auto flushed = testing::read_wav(path);
  EXPECT_EQ(flushed.data_size, 32002u);
  EXPECT_EQ(flushed.samples.size(), 16001u);
  EXPECT_EQ(flushed.samples.back(), 16000);
}

TEST(WavWriterTest, SamplesAreRewrittenInPlaceInTheFileAndInTheBuffer) {
  // 20,000 samples: the first second in the file, the rest in the buffer. A rewrite across the two, and one
  // that reaches past what was taken, change only the samples taken.
  testing::TempDir dir;
  auto path = dir.path() / "late.wav";
  auto writer = WavWriter::create(path);
  ASSERT_TRUE(writer);
  std::vector<std::int16_t> samples(20000, 1);
  std::size_t accepted = 0;
  ASSERT_TRUE(writer->write_samples(samples, accepted));
  // Covers samples 15,990 to 16,009: ten are already in the file and ten still in the buffer, so
  // one call has to change both.
  ASSERT_TRUE(writer->rewrite_samples(15990, std::vector<std::int16_t>(20, 7)));
  // Only samples 19,995 to 19,999 exist; the other five values are dropped and the call still
  // succeeds.
  ASSERT_TRUE(writer->rewrite_samples(19995, std::vector<std::int16_t>(10, 9)));
  // Wholly past the end: a success that changes nothing. The data size of 40,000 below shows that
  // neither call made the file longer.
  ASSERT_TRUE(writer->rewrite_samples(30000, std::vector<std::int16_t>(10, 9)));
  ASSERT_TRUE(writer->finalize());
  std::fill_n(samples.begin() + 15990, 20, std::int16_t{7});
  std::fill_n(samples.begin() + 19995, 5, std::int16_t{9});
  const auto file = testing::read_wav(path);
  EXPECT_EQ(file.samples, samples);
  EXPECT_EQ(file.data_size, 40000u);
}

// The bytes on disk after each step, read back whole: header and samples.
std::vector<unsigned char> file_bytes(const std::filesystem::path& path) {
  // Stream buffer iterators hand over the raw bytes; formatted reading would skip those that look
  // like white space.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WavWriterTest, BlocksOfSamplesLeaveTheSameFileAsSamplesOneByOne) {
  // Whatever the blocks, the file after each block, after the flushes and at the end is the one that single
  // samples give: the same automatic flushes at a full buffer, the same header, the same refusal at the
  // limit.
  struct Case {
    const char* label;
    std::vector<std::size_t> blocks;
    // In bytes, not samples: 20 lets in ten samples, so the blocks of 3, 10 and 4 are taken as 3,
    // 7 and 0. In the last case two full buffers use 4 * kFull bytes, and the 10 left over admit
    // five of the last eight samples.
    std::uint64_t limit;
  };
  constexpr std::size_t kFull = kWavBufferBytes / 2;  // samples in a full buffer
  const Case cases[] = {
      {"one block across two automatic flushes", {2 * kFull + 1000}, kMaxWavDataBytes},
      {"a block that ends right at a full buffer", {kFull, 1, kFull - 1, kFull + 1}, kMaxWavDataBytes},
      {"packet-sized blocks", std::vector<std::size_t>(100, 800), kMaxWavDataBytes},
      {"empty blocks among them", {0, 5, 0, kFull, 0}, kMaxWavDataBytes},
      {"the size limit inside a block", {3, 10, 4}, 20},
      {"the size limit inside a later buffer", {kFull, kFull, 8}, 4 * kFull + 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    const auto single = dir.path() / "single.wav", blocks = dir.path() / "blocks.wav";
    auto one = WavWriter::create(single, c.limit);
    auto many = WavWriter::create(blocks, c.limit);
    ASSERT_TRUE(one && many);
    // The count runs on from block to block, so a sample lost, doubled or swapped at a block's
    // edge shows in the bytes.
    std::int16_t next = -20000;
    for (const auto n : c.blocks) {
      std::vector<std::int16_t> samples(n);
      for (auto& s : samples) s = next++;
      std::size_t taken_one = 0;
      std::optional<std::string> failed_one;
      // The single samples set the expectation: how many are taken before the first refusal, and
      // its text.
      for (const auto s : samples) {
        auto ok = one->write_sample(s);
        if (!ok) {
          failed_one = ok.error();
          break;
        }
        ++taken_one;
      }
      // No case expects a count of 99, so write_samples has to set it itself, even for an empty
      // block or one refused from its first sample.
      std::size_t taken_many = 99;
      auto ok = many->write_samples(samples, taken_many);
      EXPECT_EQ(taken_many, taken_one);
      EXPECT_EQ(ok.ok(), !failed_one);
      if (failed_one && !ok) {
        EXPECT_EQ(ok.error(), *failed_one);
      }
      // Compared before any explicit flush, so a block that flushes earlier or later than single
      // samples do is caught here, even if the finished files would agree.
      ASSERT_EQ(file_bytes(blocks), file_bytes(single)) << "after a block of " << n;
    }
    // This also follows the cases that hit the limit: after a refusal a writer must still flush
    // and finalise what it took.
    ASSERT_TRUE(one->flush() && many->flush());
    EXPECT_EQ(file_bytes(blocks), file_bytes(single)) << "after a flush";
    ASSERT_TRUE(one->finalize() && many->finalize());
    EXPECT_EQ(file_bytes(blocks), file_bytes(single)) << "finalised";
    std::size_t taken = 99;
    EXPECT_FALSE(many->write_samples(std::vector<std::int16_t>{1}, taken)) << "a finalised writer takes none";
    EXPECT_EQ(taken, 0u);
  }
}

TEST(WavWriterTest, AnUnfinishedFileIsRepairedFromItsSize) {
  testing::TempDir dir;
  auto header = wav_header(0);
  struct Case {
    const char* label;
    // Bytes after the header, not samples: 1001 is 500 samples and half of another, so the
    // repaired size is 1000.
    std::size_t sample_bytes;
    bool foreign;  // a WAV in another format
    bool ok;
    std::uint32_t data;
  };
  const Case cases[] = {
      {"sizes still 0", 1000, false, true, 1000},
      {"a sample cut in half", 1001, false, true, 1000},
      {"no samples", 0, false, true, 0},
      {"stereo, 44.1 kHz", 1000, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto path = dir.path() / "unfinished.wav";
    std::vector<unsigned char> bytes(header.begin(), header.end());
    // The channel count and the sample rate, low byte first: 0xAC44 is 44,100, as the label says.
    if (c.foreign) bytes[22] = 2, bytes[24] = 0x44, bytes[25] = 0xAC;
    bytes.resize(bytes.size() + c.sample_bytes, 7);
    // The temporary stream closes at the end of the statement, so all the bytes are on disk before
    // the repair looks at the file. Opening it also empties the previous case's file at the same
    // path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto repaired = repair_wav_header(path);
    ASSERT_EQ(repaired.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(testing::read_wav(path).riff_size, 36u) << "a foreign file is left as it is";
      continue;
    }
    EXPECT_EQ(*repaired, c.data);
    auto wav = testing::read_wav(path);
    EXPECT_EQ(wav.data_size, c.data);
    EXPECT_EQ(wav.riff_size, c.data + 36);
  }
  EXPECT_FALSE(repair_wav_header(dir.path() / "missing.wav"));
}

TEST(WavWriterTest, AWriteThatWouldPassTheSizeLimitFailsInsteadOfWrapping) {
  // One data byte more and the 32-bit RIFF size would wrap round to 0.
  EXPECT_EQ(kMaxWavDataBytes + 36, 0xFFFFFFFFull) << "the RIFF size must still fit in 32 bits";
  testing::TempDir dir;
  auto path = dir.path() / "full.wav";
  // A limit of 6 bytes is filled exactly by three samples; a fourth would make 8.
  auto writer = WavWriter::create(path, 6);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer->write_sample(7));
  auto refused = writer->write_sample(7);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), ::testing::HasSubstr("4 GiB"));
  // The refused sample must not count: the sizes still say 6 bytes.
  ASSERT_TRUE(writer->finalize());
  EXPECT_EQ(testing::read_wav(path).data_size, 6u);
}

TEST(WavWriterTest, FailuresCarryTheSystemsText) {
  auto missing = WavWriter::create("/nonexistent-folder/x.wav");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // A full disk: the header cannot even be written.
  auto full = WavWriter::create("/dev/full");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace quellary::recording
