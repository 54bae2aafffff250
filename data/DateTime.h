#pragma once
// A calendar date and time the way the saved records keep it: 100-nanosecond ticks since
// 0001-01-01T00:00:00 of the clock it was read from, plus which clock that was. Local values are
// device wall-clock time and are never converted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace memoria {

enum class DateTimeKind : std::uint8_t { Unspecified = 0, Utc = 1, Local = 2, LocalAmbiguousDst = 3 };

struct DateTime {
  static constexpr std::int64_t kTicksPerSecond = 10'000'000;
  static constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31T23:59:59.9999999

  std::int64_t ticks = 0;
  DateTimeKind kind = DateTimeKind::Unspecified;

  // Ticks in the low 62 bits, kind in the top 2; nullopt when the ticks are past year 9999.
  static std::optional<DateTime> FromBits(std::uint64_t bits);
  std::uint64_t ToBits() const;

  static std::optional<DateTime> FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                           std::int64_t subsecondTicks = 0, DateTimeKind kind = DateTimeKind::Local);
  static DateTime LocalNow();

  // "2024-05-17T13:45:10.0000000", then "Z" for Utc or this machine's offset (e.g. "-03:00")
  // for local values; an Unspecified value has no suffix.
  std::string ToIso8601() const;
  // Accepts 0 to 7 fraction digits; any offset means a local value (its clock time is kept as
  // written), "Z" means Utc, no suffix Unspecified.
  static std::optional<DateTime> ParseIso8601(std::string_view text);

  bool operator==(const DateTime&) const = default;
};

}  // namespace memoria
