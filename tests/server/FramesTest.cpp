// What waits for one connection leaves in one frame, the messages in the order they were made:
// a writer that listens to its own document gets each snapshot before the reply to its write,
// and the counters of frames and messages sent say what the client read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RawClient.h"
#include "Support.h"
#include "server/SqliteStorage.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

using nlohmann::json;

TEST(FramesTest, PackedMessagesArriveInOrderAndAWritersSnapshotPrecedesItsReply) {
  const auto dir = MakeTempDir();
  TestServer server(std::make_shared<server::SqliteStorage>((dir / "db").string(), false));
  const auto id = SignIn(server.port());
  const std::string path = "matchmaking/" + id.uid;
  RawClient client(server.port(), id.token);
  ASSERT_FALSE(client.handshakeError());
  // A listener on a missing document, then writes sent without waiting for their replies.
  constexpr int kWrites = 40;
  ASSERT_TRUE(client.Send(json{{"id", 1}, {"op", "listen"}, {"listen", 5}, {"path", path}}.dump()));
  for (int k = 0; k < kWrites; ++k) {
    const json fields = {{"PlayerID", {{"s", id.uid}}}, {"AvatarID", {{"i", k % 8}}}, {"GameID", {{"s", ""}}},
                         {"Match", {{"b", false}}}};
    ASSERT_TRUE(client.Send(json{{"id", 2 + k}, {"op", "set"}, {"path", path}, {"fields", fields}}.dump()));
  }
  // Expected: the first state (version 0, no data), the listen's reply; then per write its
  // snapshot (the next version, its avatar) and its reply.
  std::int64_t lastReply = 0, lastVersion = -1;
  int snapshotsBeforeReply = 0;
  while (lastReply < 1 + kWrites) {
    auto message = client.Next();
    ASSERT_TRUE(message) << "closed after reply " << lastReply;
    if (message->contains("snapshot")) {
      ASSERT_EQ((*message)["snapshot"], 5) << message->dump();
      const auto& doc = (*message)["doc"];
      const auto version = doc["version"].get<std::int64_t>();
      EXPECT_EQ(version, lastVersion + 1) << message->dump();
      lastVersion = version;
      // Snapshot k (k >= 1) is write k's, and comes while its reply (id k + 1) is still due.
      EXPECT_EQ(lastReply, version) << message->dump();
      if (version > 0) {
        EXPECT_EQ(doc["fields"]["AvatarID"]["i"], (version - 1) % 8) << message->dump();
      }
      ++snapshotsBeforeReply;
      continue;
    }
    ASSERT_TRUE(message->contains("ok")) << message->dump();
    EXPECT_EQ((*message)["ok"], true) << message->dump();
    EXPECT_EQ((*message)["id"], lastReply + 1) << message->dump();
    lastReply = (*message)["id"].get<std::int64_t>();
    EXPECT_EQ(snapshotsBeforeReply, 1) << "reply " << lastReply;
    snapshotsBeforeReply = 0;
  }
  EXPECT_EQ(lastVersion, kWrites);
  EXPECT_EQ(client.messages(), 2 * (1 + kWrites));
  // Each writer's snapshot waits for the reply right behind it: fewer frames than messages.
  EXPECT_LT(client.frames(), client.messages());
  const auto& metrics = server.get().metrics();
  EXPECT_EQ(metrics.messagesSent.load(), std::uint64_t(client.messages()));
  EXPECT_EQ(metrics.framesSent.load(), std::uint64_t(client.frames()));
  const auto text = Http(server.port(), "GET", "/metrics").body;
  EXPECT_NE(text.find("memoria_sent_frames_total " + std::to_string(client.frames())), std::string::npos) << text;
  EXPECT_NE(text.find("memoria_sent_messages_total " + std::to_string(client.messages())), std::string::npos) << text;
}

}  // namespace
}  // namespace memoria::testing
