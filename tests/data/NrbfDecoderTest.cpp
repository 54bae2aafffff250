// The decoder against damaged and hostile input: each case is refused with its reason, never
// a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <random>

#include "HostileStreams.h"
#include "SampleRecords.h"
#include "data/RecordCodec.h"
#include "data/nrbf/Decoder.h"
#include "data/nrbf/Encoder.h"

namespace memoria {
namespace {

using testing::HostileStream;

class HostileInput : public ::testing::TestWithParam<HostileStream> {};

TEST_P(HostileInput, IsRefusedWithItsReason) {
  const HostileStream& c = GetParam();
  const auto decoded = DecodeDatosAGuardar(c.bytes);
  EXPECT_FALSE(decoded);
  EXPECT_NE(decoded.error.find(c.why), std::string::npos) << "reason given: " << decoded.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(testing::HostileStreams()),
                         testing::HostileStreamName);

TEST(NrbfDecoder, EveryTruncationOfAFileIsRefused) {
  const std::string good = EncodeDatosAGuardar(testing::ReferenceDatos());
  ASSERT_TRUE(DecodeDatosAGuardar(good));
  for (std::size_t length = 0; length < good.size(); ++length)
    ASSERT_FALSE(nrbf::Decode(std::string_view(good).substr(0, length))) << "prefix of " << length << " bytes";
}

// Whatever a damaged file decodes to must survive being written and read again unchanged.
TEST(NrbfDecoder, CorruptedBytesDecodeToStableRecordsOrAreRefused) {
  const std::string good = EncodeDatosAGuardar(testing::BusyDatos());
  std::mt19937 rng(1234);
  int accepted = 0;
  for (int round = 0; round < 1000; ++round) {
    std::string bytes = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    const auto decoded = DecodeDatosAGuardar(bytes);
    if (!decoded) {
      EXPECT_FALSE(decoded.error.empty());
      continue;
    }
    ++accepted;
    const auto again = DecodeDatosAGuardar(EncodeDatosAGuardar(*decoded.record));
    ASSERT_TRUE(again) << again.error;
    ASSERT_EQ(*again.record, *decoded.record);
  }
  // Flipping bytes inside plain values keeps a file readable; both paths must have been taken.
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 1000);
}

TEST(NrbfDecoder, LimitsAreConfigurable) {
  testing::StreamBytes s;
  s.Header().U8(16).I32(1).I32(600).U8(14).I32(600).End();
  EXPECT_TRUE(nrbf::Decode(s.Bytes()));
  nrbf::DecodeLimits tight;
  tight.maxSlots = 599;
  const auto refused = nrbf::Decode(s.Bytes(), tight);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error, "too many values");
}

TEST(NrbfDecoder, ReportsWhereItStopped) {
  const std::string good = EncodeDatosConfig(DatosConfig{});
  const auto decoded = nrbf::Decode(std::string_view(good).substr(0, 40));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.errorOffset, 23u);  // the library name, 70 bytes from 23 on, is cut short
}

TEST(NrbfDecoder, CyclesAndForwardReferencesAreKeptAsData) {
  // Object 1 refers to 2 before 2 is defined, and 2 refers back to 1.
  testing::StreamBytes s;
  s.Header()
      .U8(4).I32(1).Str("Node").I32(1).Str("next").U8(2).U8(9).I32(2)
      .U8(1).I32(2).I32(1).U8(9).I32(1)
      .End();
  const auto decoded = nrbf::Decode(s.Bytes());
  ASSERT_TRUE(decoded) << decoded.error;
  const nrbf::Document& doc = *decoded.document;
  const nrbf::Object* second = doc.Deref(*doc.Root()->Member("next"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(doc.Deref(*second->Member("next")), doc.Root());
  // And it writes back out without looping.
  EXPECT_TRUE(nrbf::Decode(nrbf::Encode(doc)));
}

}  // namespace
}  // namespace memoria
