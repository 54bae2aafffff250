#pragma once
// A fresh folder per test, under the build tree when CTest says where. It is removed when its
// test ends well (passed or skipped) and kept, with its path printed, when the test fails, for
// a look. A folder made outside any test goes when the whole run ends well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace memoria::testing {

namespace detail {

class TempDirs : public ::testing::EmptyTestEventListener {
 public:
  // The one of this test program, listening to gtest from its first use on (gtest owns it).
  static TempDirs& Get() {
    static TempDirs* const instance = [] {
      auto* made = new TempDirs;
      ::testing::UnitTest::GetInstance()->listeners().Append(made);
      return made;
    }();
    return *instance;
  }

  void Add(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    (InTest() ? ofTest_ : ofRun_).push_back(folder);
  }

  void OnTestEnd(const ::testing::TestInfo& info) override { Settle(ofTest_, info.result()->Failed()); }
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override { Settle(ofRun_, unit.Failed()); }

 private:
  static bool InTest() { return ::testing::UnitTest::GetInstance()->current_test_info() != nullptr; }

  void Settle(std::vector<std::filesystem::path>& folders, bool failed) {
    std::vector<std::filesystem::path> done;
    {
      std::lock_guard lock(mutex_);
      done.swap(folders);
    }
    for (const auto& folder : done) {
      if (failed) {
        std::cout << "[ kept     ] " << folder.string() << "\n";
        continue;
      }
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  }

  std::mutex mutex_;
  std::vector<std::filesystem::path> ofTest_, ofRun_;
};

}  // namespace detail

// `folder` (made by the caller) goes with the running test's folders: removed when it ends well.
inline void RemoveWhenPassed(const std::filesystem::path& folder) { detail::TempDirs::Get().Add(folder); }

// The folder fresh ones are made in: $MEMORIA_TEST_TMP, else the system's temporary folder.
inline std::filesystem::path TempRoot() {
  const char* base = std::getenv("MEMORIA_TEST_TMP");
  return base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
}

inline std::filesystem::path MakeTempDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& c : name)
    if (c == '/') c = '_';
  std::random_device rd;
  auto dir = TempRoot() / (name + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  RemoveWhenPassed(dir);
  return dir;
}

}  // namespace memoria::testing
