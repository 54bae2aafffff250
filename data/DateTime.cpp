/*
 * Converts a DateTime between its packed 64-bit form, calendar fields and ISO 8601 text. Parsing
 * and reading the device clock both end in FromCivil, which checks the ranges and builds the
 * ticks; writing text goes the other way through CivilFromDays. The day helpers count from 1970
 * but ticks count from year 1, and kEpochDay0001 bridges the two. No step shifts a time between
 * zones.
 */
#include "data/DateTime.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace memoria {
namespace {

constexpr std::int64_t kTicksPerDay = 86'400 * DateTime::kTicksPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  y -= m <= 2;
  // Taking off 399 first makes the division round down for negative years too.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // March gives 0 and April (153 * 1 + 2) / 5 = 31, the days that precede each month in a year
  // starting in March.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// Inverse of DaysFromCivil: it finds the 400-year era, the year within it, then the March-based
// month, and moves January and February back into the following calendar year.
constexpr Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// Works out to -719162; subtracting it turns days since 1970 into days since 0001-01-01.
constexpr std::int64_t kEpochDay0001 = DaysFromCivil(1, 1, 1);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Offset from UTC, in minutes, of this machine's zone at a local wall-clock time.
int LocalOffsetMinutes(int year, int month, int day, int hour, int minute, int second) {
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime decide whether daylight saving applies at that time.
  local.tm_isdst = -1;
  if (mktime(&local) == static_cast<time_t>(-1)) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
}

// Checks the length before reading, so callers may pass a position past the end. On false, `out`
// may hold a partial number.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<DateTime> DateTime::FromBits(std::uint64_t bits) {
  const auto ticks = static_cast<std::int64_t>(bits & 0x3fffffffffffffffULL);
  // The mask drops the two kind bits; those two bits can hold only 0 to 3, which are exactly the
  // DateTimeKind values.
  if (ticks > kMaxTicks) return std::nullopt;
  return DateTime{ticks, static_cast<DateTimeKind>(bits >> 62)};
}

std::uint64_t DateTime::ToBits() const {
  return static_cast<std::uint64_t>(ticks) | (static_cast<std::uint64_t>(kind) << 62);
}

std::optional<DateTime> DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second,
                                            std::int64_t subsecondTicks, DateTimeKind kind) {
  // The month must be checked before DaysInMonth, which uses it as an array index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || subsecondTicks < 0 ||
      subsecondTicks >= kTicksPerSecond)
    return std::nullopt;
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDay0001;
  const std::int64_t seconds = hour * 3600 + minute * 60 + second;
  return DateTime{days * kTicksPerDay + seconds * kTicksPerSecond + subsecondTicks, kind};
}

DateTime DateTime::LocalNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  // A leap second can be reported as 60, which FromCivil would reject, so it is held at 59.
  // Nanoseconds divided by 100 give ticks.
  return FromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   std::min(local.tm_sec, 59), now.tv_nsec / 100, DateTimeKind::Local)
      .value_or(DateTime{});
}

std::string DateTime::ToIso8601() const {
  const std::int64_t days = ticks / kTicksPerDay;
  const std::int64_t inDay = ticks % kTicksPerDay;
  const Civil date = CivilFromDays(days + kEpochDay0001);
  const auto second = static_cast<int>(inDay / kTicksPerSecond);
  const auto fraction = static_cast<long long>(inDay % kTicksPerSecond);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%07lld", static_cast<long long>(date.year),
                date.month, date.day, second / 3600, second / 60 % 60, second % 60, fraction);
  std::string out = text;
  if (kind == DateTimeKind::Utc) {
    out += 'Z';
  } else if (kind != DateTimeKind::Unspecified) {
    // The offset is the one in force on the stored date, not today's, so it follows daylight
    // saving.
    const int offset = LocalOffsetMinutes(static_cast<int>(date.year), static_cast<int>(date.month),
                                          static_cast<int>(date.day), second / 3600, second / 60 % 60, second % 60);
    // Splitting the absolute value keeps the sign out of both fields: -210 minutes becomes
    // "-03:30".
    const int magnitude = offset < 0 ? -offset : offset;
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    out += text;
  }
  return out;
}

std::optional<DateTime> DateTime::ParseIso8601(std::string_view text) {
  int year, month, day, hour, minute, second;
  // The first Digits call and the size test come before any direct indexing, so short text is
  // refused without reading past its end.
  if (!Digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-' ||
      !Digits(text, 8, 2, day) || text[10] != 'T' || !Digits(text, 11, 2, hour) || text[13] != ':' ||
      !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second))
    return std::nullopt;
  std::size_t pos = 19;
  std::int64_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int digits = 0;
    // Stops at seven digits, the precision of a tick; an eighth stays in the suffix and makes the
    // text invalid.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 7) {
      fraction = fraction * 10 + (text[pos++] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    // Pads to full tick precision: ".5" becomes 5000000.
    for (; digits < 7; ++digits) fraction *= 10;
  }
  DateTimeKind kind = DateTimeKind::Unspecified;
  const std::string_view suffix = text.substr(pos);
  int offsetHours, offsetMinutes;
  if (suffix == "Z") {
    kind = DateTimeKind::Utc;
  } else if (suffix.size() == 6 && (suffix[0] == '+' || suffix[0] == '-') && Digits(suffix, 1, 2, offsetHours) &&
             suffix[3] == ':' && Digits(suffix, 4, 2, offsetMinutes)) {
    // The offset's digits are checked but its value is dropped. A LocalAmbiguousDst value written
    // as text therefore comes back as Local.
    kind = DateTimeKind::Local;
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  return FromCivil(year, month, day, hour, minute, second, fraction, kind);
}

}  // namespace memoria
