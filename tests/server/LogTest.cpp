// The server's log as an operator reads it: one line per event (a message with a newline stays
// on its line), a syslog priority in front when standard error is the journal, passwords kept
// out, and a first line that says what the instance runs with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "server/Log.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

// Checks the log at two depths: server::Log and HidePassword are called directly, with the output
// caught in a string, and then a real server process is started and the first line it logged is
// parsed as JSON. Lines cuts either text into events, so an event that spilled over a newline
// shows up as an extra line. The journal test changes JOURNAL_STREAM for the whole process and
// restores it before it ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LogTest, OneLinePerEventWithThePriorityJournaldReadsWhenAsked) {
  struct Case {
    server::Log::Level level;
    const char* priority;
    const char* name;
  };
  // The digits are syslog severities, where a lower number is more serious: 3 is an error and 7 is
  // debug.
  const std::vector<Case> cases = {{server::Log::Level::Debug, "<7>", "debug"},
                                   {server::Log::Level::Info, "<6>", "info"},
                                   {server::Log::Level::Warning, "<4>", "warning"},
                                   {server::Log::Level::Error, "<3>", "error"}};
  for (bool prefix : {false, true}) {
    std::ostringstream out;
    // The lowest level is set so that none of the four events is filtered out.
    server::Log log(out, server::Log::Level::Debug);
    log.SetPriorityPrefix(prefix);
    // Both the message and a field hold a newline. Left unescaped, they would make more than four
    // lines out of four events.
    for (const auto& c : cases) log.Write(c.level, "two\nlines", {{"why", "a\nb"}});
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), cases.size()) << out.str();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      std::string body = lines[i];
      if (prefix) {
        // rfind from position 0 can match only at the very start, so this asks for a prefix. The
        // three characters such as "<7>" are then cut off to leave plain JSON.
        ASSERT_EQ(body.rfind(cases[i].priority, 0), 0u) << body;
        body = body.substr(3);
      }
      // With exceptions off, bad text gives a discarded value, which is not an object, so the next
      // check fails and shows the line.
      const auto j = nlohmann::json::parse(body, nullptr, false);
      ASSERT_TRUE(j.is_object()) << body;
      EXPECT_EQ(j.value("level", ""), cases[i].name);
      EXPECT_EQ(j.value("msg", ""), "two\nlines");
      EXPECT_EQ(j.value("why", ""), "a\nb");
    }
  }
}

TEST(LogTest, KnowsTheJournalStreamByItsDeviceAndInode) {
  const auto dir = MakeTempDir();
  const auto path = dir / "stream";
  std::ofstream(path) << "";
  FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  struct stat st {};
  ASSERT_EQ(fstat(fileno(file), &st), 0);
  // systemd sets JOURNAL_STREAM to device and inode joined by a colon; this is that text for the
  // open file.
  const std::string mine = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  // Same device, next inode: a check of the device alone would take it for a match.
  const std::string other = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1);
  const char* before = std::getenv("JOURNAL_STREAM");
  // Copied because setenv may invalidate the pointer from getenv; later, before only tells whether
  // the variable was set.
  const std::string saved = before ? before : "";
  for (const auto& [value, expected] : std::vector<std::pair<std::string, bool>>{
           {mine, true}, {other, false}, {"garbage", false}, {"", false}}) {
    setenv("JOURNAL_STREAM", value.c_str(), 1);
    EXPECT_EQ(server::Log::IsJournalStream(fileno(file)), expected) << value;
  }
  // Unset is a different case from the empty value tried in the loop.
  unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(server::Log::IsJournalStream(fileno(file)));
  if (before) setenv("JOURNAL_STREAM", saved.c_str(), 1);
  std::fclose(file);
}

TEST(LogTest, HidesThePasswordOfAConnectionString) {
  // Covers both forms libpq accepts, keywords and URIs, the first without a password and so
  // unchanged. In the quoted case the value holds a space and an escaped quote; stopping at either
  // would leave its tail, such as et', in the log.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"host=/run/postgresql dbname=memoria", "host=/run/postgresql dbname=memoria"},
      {"host=db password=s3cret dbname=memoria", "host=db password=*** dbname=memoria"},
      {"host=db PASSWORD = 's3 cr\\'et' dbname=m", "host=db PASSWORD = *** dbname=m"},
      {"postgresql://memoria:s3cret@db/memoria", "postgresql://memoria:***@db/memoria"},
      {"postgresql://db/memoria?user=m&password=s3cret", "postgresql://db/memoria?user=m&password=***"},
  };
  for (const auto& [given, shown] : cases) {
    EXPECT_EQ(server::HidePassword(given), shown);
    // The passwords in the table begin with s3, and nothing else in the strings contains it.
    EXPECT_EQ(server::HidePassword(given).find("s3"), std::string::npos) << given;
  }
}

TEST(LogTest, TheFirstLineSaysTheConfigStorageAddressAndLimits) {
  const auto dir = MakeTempDir();
  const auto conf = dir / "server.conf";
  std::ofstream(conf) << "max-connections = 500\nidle-seconds = 45\nmessages-per-second = 30\n";
  // Limits come from the file and paths from flags, so the first line has to show the two merged.
  ServerProcess server({"--config", conf.string(), "--sqlite-file", (dir / "m.db").string(), "--data-dir", dir.string()},
                       MEMORIA_SERVER_BIN);
  ASSERT_NE(server.port(), 0) << server.log();
  const auto lines = Lines(server.log());
  ASSERT_FALSE(lines.empty());
  const auto first = nlohmann::json::parse(lines.front(), nullptr, false);
  ASSERT_TRUE(first.is_object()) << lines.front();
  // A missing key yields the default given here, which differs from the expected value, so it
  // fails the check without throwing.
  EXPECT_EQ(first.value("msg", ""), "starting");
  EXPECT_EQ(first.value("config", ""), conf.string());
  EXPECT_EQ(first.value("storage", ""), "sqlite");
  EXPECT_EQ(first.value("sqlite_file", ""), (dir / "m.db").string());
  EXPECT_EQ(first.value("address", ""), "127.0.0.1");
  EXPECT_EQ(first.value("max_connections", 0), 500);
  EXPECT_EQ(first.value("idle_seconds", 0), 45);
  EXPECT_EQ(first.value("messages_per_second", 0), 30);
  EXPECT_FALSE(first.value("version", "").empty());
  EXPECT_NE(first.value("remote_config", "").find("404"), std::string::npos) << "an instance without it is told so";
}

}  // namespace
}  // namespace memoria::testing
