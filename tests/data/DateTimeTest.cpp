// Dates as the records store them and as JSON shows them.
#include <gtest/gtest.h>

#include "data/DateTime.h"

namespace memoria {
namespace {

// A tick is 100 ns, counted from 0001-01-01. For 1970-01-01 that is 719162 days of 864000000000
// ticks each. The seventh argument adds single ticks, hence the final 5 in the 2024 case.
TEST(DateTime, CivilDatesMapToDotNetTicks) {
  const std::pair<DateTime, std::int64_t> cases[] = {
      {*DateTime::FromCivil(1, 1, 1, 0, 0, 0, 0), 0},
      {*DateTime::FromCivil(1970, 1, 1, 0, 0, 0, 0), 621355968000000000},
      {*DateTime::FromCivil(2024, 2, 29, 12, 0, 0, 5), 638448048000000005},
      {*DateTime::FromCivil(9999, 12, 31, 23, 59, 59, 9999999), DateTime::kMaxTicks},
  };
  for (const auto& [date, ticks] : cases) EXPECT_EQ(date.ticks, ticks) << date.ToIso8601();
  // Impossible dates give an empty result instead of rolling over: 2023 has no 29 February, years
  // start at 1 and hours end at 23.
  EXPECT_FALSE(DateTime::FromCivil(2023, 2, 29));
  EXPECT_FALSE(DateTime::FromCivil(0, 1, 1));
  EXPECT_FALSE(DateTime::FromCivil(2023, 1, 1, 24));
}

TEST(DateTime, KindTravelsInTheTopBits) {
  for (auto kind : {DateTimeKind::Unspecified, DateTimeKind::Utc, DateTimeKind::Local, DateTimeKind::LocalAmbiguousDst}) {
    const DateTime date = *DateTime::FromCivil(2024, 5, 17, 13, 45, 10, 0, kind);
    EXPECT_EQ(DateTime::FromBits(date.ToBits()), date);
    // The ticks fit in the low 62 bits, which leaves the top two for the four kinds.
    EXPECT_EQ(date.ToBits() >> 62, static_cast<std::uint64_t>(kind));
  }
  // One past the maximum still leaves the kind bits at zero, so it is the tick range that refuses
  // it.
  EXPECT_FALSE(DateTime::FromBits(static_cast<std::uint64_t>(DateTime::kMaxTicks) + 1));
}

TEST(DateTime, IsoTextRoundTrips) {
  const DateTime cases[] = {
      DateTime{},
      *DateTime::FromCivil(2024, 5, 17, 13, 45, 10, 1234567, DateTimeKind::Utc),
      *DateTime::FromCivil(2024, 5, 17, 13, 45, 10, 1, DateTimeKind::Local),
      *DateTime::FromCivil(9999, 12, 31, 23, 59, 59, 9999999, DateTimeKind::Unspecified),
  };
  // A fraction of one tick must keep its leading zeros: .0000001 read as .1 would become 1000000
  // ticks.
  for (const DateTime& date : cases) EXPECT_EQ(DateTime::ParseIso8601(date.ToIso8601()), date) << date.ToIso8601();
  EXPECT_EQ(DateTime{}.ToIso8601(), "0001-01-01T00:00:00.0000000");
  EXPECT_EQ(DateTime::FromCivil(2024, 5, 17, 13, 45, 10, 0, DateTimeKind::Utc)->ToIso8601(), "2024-05-17T13:45:10.0000000Z");
}

TEST(DateTime, ParsesIsoVariantsAndRefusesOthers) {
  EXPECT_EQ(DateTime::ParseIso8601("2024-05-17T13:45:10"), DateTime::FromCivil(2024, 5, 17, 13, 45, 10, 0, DateTimeKind::Unspecified));
  // The fraction is scaled to seven digits, so .5 is 5000000 ticks. The offset makes the date
  // Local but does not shift the clock time.
  EXPECT_EQ(DateTime::ParseIso8601("2024-05-17T13:45:10.5+09:30"), DateTime::FromCivil(2024, 5, 17, 13, 45, 10, 5000000, DateTimeKind::Local));
  // Each text breaks one rule, such as a missing time, a space for the T, month 13, a point
  // without digits or an eighth fraction digit.
  for (const char* bad : {"", "2024-05-17", "2024-05-17 13:45:10", "2024-13-01T00:00:00", "2024-05-17T13:45:10.",
                          "2024-05-17T13:45:10+0300", "2024-05-17T13:45:10Zulu", "2024-05-17T13:45:10.12345678"})
    EXPECT_FALSE(DateTime::ParseIso8601(bad)) << bad;
}

}  // namespace
}  // namespace memoria
