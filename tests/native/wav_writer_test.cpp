// The recordings' WAV writer: the canonical header, finalisation on every way out, the 32-bit size limit.
#include "recording/wav_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture_rig.h"
#include "temp_home.h"

namespace quellary::recording {
namespace {

const unsigned char kHeaderStart[36] = {'R',  'I',  'F', 'F', 0,    0,    0, 0, 'W', 'A', 'V', 'E',
                                        'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                        0x80, 0x3E, 0,   0,   0x00, 0x7D, 0, 0, 2,   0,   16,  0};

TEST(WavWriterTest, WritesTheCanonicalHeaderAndItsSizesOnFinalise) {
  testing::TempDir dir;
  auto path = dir.path() / "a.wav";
  auto writer = WavWriter::create(path);
  ASSERT_TRUE(writer) << writer.error();
  for (std::int16_t s : {1, -2, 32767, -32768}) ASSERT_TRUE(writer->write_sample(s));
  auto before = testing::read_wav(path);
  EXPECT_EQ(before.riff_size, 0u) << "sizes stay 0 until finalised";
  ASSERT_TRUE(writer->finalize());

  auto wav = testing::read_wav(path);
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
    auto writer = WavWriter::create(path);
    ASSERT_TRUE(writer);
    for (int i = 0; i < 40000; ++i) ASSERT_TRUE(writer->write_sample(static_cast<std::int16_t>(i)));
  }
  auto wav = testing::read_wav(path);
  EXPECT_EQ(wav.data_size, 80000u);
  EXPECT_EQ(wav.riff_size, 80036u);
  EXPECT_EQ(wav.samples.size(), 40000u);

  auto empty = dir.path() / "empty.wav";
  { auto writer = WavWriter::create(empty); }
  EXPECT_EQ(std::filesystem::file_size(empty), 44u);
  EXPECT_EQ(testing::read_wav(empty).riff_size, 36u);
}

TEST(WavWriterTest, AWriteThatWouldPassTheSizeLimitFailsInsteadOfWrapping) {
  EXPECT_EQ(kMaxWavDataBytes + 36, 0xFFFFFFFFull) << "the RIFF size must still fit in 32 bits";
  testing::TempDir dir;
  auto path = dir.path() / "full.wav";
  auto writer = WavWriter::create(path, 6);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer->write_sample(7));
  auto refused = writer->write_sample(7);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), ::testing::HasSubstr("4 GiB"));
  ASSERT_TRUE(writer->finalize());
  EXPECT_EQ(testing::read_wav(path).data_size, 6u);
}

TEST(WavWriterTest, FailuresCarryTheSystemsText) {
  auto missing = WavWriter::create("/nonexistent-folder/x.wav");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // A full disk: the buffered samples fail when they reach the device.
  auto full = WavWriter::create("/dev/full");
  ASSERT_TRUE(full);
  fw::Status last;
  for (int i = 0; i < 40000 && last; ++i) last = full->write_sample(1);
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace quellary::recording
