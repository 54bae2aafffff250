/*
 * Compares the hand-written JSON writer with nlohmann::json byte for byte, on strings, fields and
 * whole documents. Both must also refuse the same bad text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "protocol/JsonText.h"
#include "protocol/Messages.h"

namespace memoria::protocol {
namespace {

// The direct writer must give the library's bytes: stored bodies, snapshots and the
// notifications between instances mix texts from both.
TEST(JsonTextTest, WritesTheSameBytesAsTheJsonLibrary) {
  // The text with a NUL inside needs its length spelled out, since a constructor taking only the
  // pointer would stop at "nul ". The - 1 drops the literal's closing zero.
  const std::string awkward[] = {"",
                                 "plain",
                                 "quote \" and backslash \\",
                                 "\b\f\n\r\t",
                                 std::string("nul \0 and \x01 \x1f \x7f", sizeof "nul \0 and \x01 \x1f \x7f" - 1),
                                 "accents: ñandú, 漢字, emoji 🂡",
                                 "mixed \"ñ\"\n\\"};
  for (const auto& text : awkward) {
    // The library sorts names by byte, so the writer must too: At, F, Max and so on to Zero, then
    // the lower-case name, as 'a' (0x61) follows 'Z' (0x5A).
    const Fields fields{{"S", text},
                        {"Min", std::numeric_limits<std::int64_t>::min()},
                        {"Max", std::numeric_limits<std::int64_t>::max()},
                        {"Zero", std::int64_t(0)},
                        {"T", true},
                        {"F", false},
                        {"At", Timestamp{-1}},
                        {"Now", ServerTimestamp{}},
                        {"a_lower_name_sorts_after", std::int64_t(-42)}};
    EXPECT_EQ(FieldsJson(fields), FieldsToJson(fields).dump()) << text;
    std::string quoted;
    AppendJsonString(quoted, text);
    EXPECT_EQ(quoted, nlohmann::json(text).dump());
    for (bool exists : {true, false}) {
      const Document doc{"games/k-1_x", exists, 12, Timestamp{1700000000123456}, fields};
      EXPECT_EQ(EncodeDocument(doc), DocumentToJson(doc).dump()) << text << exists;
    }
  }
  EXPECT_EQ(FieldsJson({}), "{}");
}

TEST(JsonTextTest, RefusesTextThatIsNotUtf8AsTheLibraryDoes) {
  // The byte 0xff occurs nowhere in valid UTF-8. Both calls must throw the library's exception
  // type, so one handler serves either writer.
  const Fields fields{{"S", std::string("bad \xff byte")}};
  EXPECT_THROW(FieldsJson(fields), nlohmann::json::exception);
  EXPECT_THROW(FieldsToJson(fields).dump(), nlohmann::json::exception);
}

}  // namespace
}  // namespace memoria::protocol
