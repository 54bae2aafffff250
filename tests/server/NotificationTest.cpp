// What one instance announces through NOTIFY, another must read back exactly, and a payload
// that is not one of ours must be refused rather than misread.
#include <gtest/gtest.h>

#include "server/PostgresStorage.h"

namespace memoria::server {
namespace {

TEST(NotificationTest, APayloadReadsBackAsWrittenAndAStrangeOneIsRefused) {
  struct Case {
    std::string path;
    std::int64_t version;
    std::string document;
  };
  const std::vector<Case> written = {
      {"games/g1", 7, R"({"exists":true,"fields":{"a":1},"path":"games/g1","updated":1,"version":7})"},
      {"games/with space", 1, "{}"},
      {"x/1 2 3", 123456789012, "1 2 3"},  // digits and spaces in the path and the text
      {"games/big", 9, ""},                // too large: read back
  };
  for (const auto& c : written) {
    const auto note = ParseNote(NotePayload(c.path, c.version, c.document));
    ASSERT_TRUE(note) << c.path;
    EXPECT_EQ(note->path, c.path);
    EXPECT_EQ(note->version, c.version);
    EXPECT_EQ(note->document, c.document);
  }
  for (const std::string strange : {"", R"({"exists":true,"path":"games/g1","version":7})", "7", "7 ", "7 9 games",
                                    "0 1 a{}", "-1 1 a{}", "7 0 {}", "7 x games/g1", "x 1 a"})
    EXPECT_FALSE(ParseNote(strange)) << strange;
}

}  // namespace
}  // namespace memoria::server
