// Loading files of older layouts: each step applies by the stored VERSION, the result is
// written back at once, and a current file is neither changed nor rewritten.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "TestFolder.h"
#include "data/RecordCodec.h"
#include "data/RecordFiles.h"
#include "engine/AtomicFile.h"

namespace memoria {
namespace {

// Members each layout had: the first N of today's.
std::vector<std::string> LayoutMembers(int version) {
  // Gives 5 members for versions up to 2, 8 for 3 to 5, 9 for 6 and 13 from 7 on. This relies on
  // new members being added only at the end of the list.
  const std::size_t count = version <= 2 ? 5 : version <= 5 ? 8 : version == 6 ? 9 : 13;
  const auto& all = DatosAGuardarMembers();
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Fills in the same values for each version, including members the layout lacks. Store drops those
// on writing, so a 99 or 3 that comes back after loading proves the member was in the file.
DatosAGuardar ThreeLevels(int version) {
  DatosAGuardar d;
  d.VERSION = version;
  d.partidasHastaRate = 13;
  d.muestraRate = false;
  d.LogrosDesbloqueados = std::vector<std::string>{"logro_1"};
  d.EventosEnviados = std::vector<std::string>{"Session_5"};
  d.cantJugadasTot = 99;
  d.cantOnlineWin = 3;
  d.rewardIndex = 2;
  d.rewardCount = 1;
  // The counts add up to 7, which cannot be confused with the 99 in cantJugadasTot: the result
  // shows whether the total was recomputed or kept.
  const int counts[] = {2, 1, 4};
  for (int i = 0; i < 3; ++i) d.datosNiveles[i + 1].cantJugadasHistoricas = counts[i];
  return d;
}

// The skins a migrated file receives when its layout had none: 50 slots with the first eight set
// to 1.
std::vector<std::int32_t> EightCharacters() {
  std::vector<std::int32_t> skins(50, 0);
  for (int i = 0; i < 8; ++i) skins[i] = 1;
  return skins;
}

class Migration : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves only this helper, so the test that called it still goes on to
  // load.
  void Store(const DatosAGuardar& d, int layout) {
    ASSERT_EQ(WriteFileAtomically(path_, EncodeDatosAGuardar(d, LayoutMembers(layout))), "");
  }
  // The remote value reaches the loader through a callback; nullopt stands for no value being
  // available.
  DatosAGuardar Load(std::optional<std::int32_t> remote = std::nullopt) {
    return CargarDatosLocal(path_, {logger_, [remote] { return remote; }});
  }
  // Decodes the file directly instead of through CargarDatosLocal, which would migrate it again
  // and hide a result that was never written back.
  DatosAGuardar Reread() {
    auto bytes = ReadWholeFile(path_);
    auto d = DecodeDatosAGuardar(*bytes);
    EXPECT_TRUE(d) << d.error;
    return d.record.value_or(DatosAGuardar{});
  }

  // The declaration order matters: path_ is built from folder_ and log_ attaches to logger_, and
  // members are initialised in this order.
  std::filesystem::path folder_ = testing::MakeTestFolder();
  std::filesystem::path path_ = folder_ / "gamedata.bin";
  Logger logger_;
  LogCapture log_{logger_};
};

TEST_F(Migration, Layout2WithThreeLevels) {
  Store(ThreeLevels(2), 2);
  const DatosAGuardar d = Load();
  EXPECT_EQ(d.VERSION, 7);
  // 2 + 1 + 4 from the three levels, since layout 2 stored no total.
  EXPECT_EQ(d.cantJugadasTot, 7);
  EXPECT_EQ(d.EventosEnviados, std::vector<std::string>{});
  EXPECT_EQ(d.cantOnlineWin, 0);
  EXPECT_EQ(d.rewardIndex, 0);
  EXPECT_EQ(d.rewardCount, 0);
  EXPECT_EQ(d.playerSkins, EightCharacters());
  // Layout 2 is past the rate step: its own values stay.
  EXPECT_EQ(d.partidasHastaRate, 13);
  EXPECT_FALSE(d.muestraRate);
  EXPECT_EQ(d.LogrosDesbloqueados, std::vector<std::string>{"logro_1"});
  EXPECT_EQ(Reread(), d);
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "Se cargan los datos del JUEGO"));
}

TEST_F(Migration, Layout1TakesTheRateFromTheRemoteValueOnlyWhenAvailable) {
  // The stored 13 must give way in both cases: to 5 without a remote value, to the remote 12 with
  // one.
  const std::pair<std::optional<std::int32_t>, std::int32_t> cases[] = {{std::nullopt, 5}, {12, 12}};
  for (const auto& [remote, expected] : cases) {
    // Loading leaves a version 7 file behind, so the old layout has to be stored again for each
    // case.
    Store(ThreeLevels(1), 1);
    const DatosAGuardar d = Load(remote);
    EXPECT_EQ(d.partidasHastaRate, expected);
    EXPECT_TRUE(d.muestraRate);
    EXPECT_EQ(d.VERSION, 7);
    EXPECT_EQ(d.cantJugadasTot, 7);
    EXPECT_EQ(Reread(), d);
  }
}

TEST_F(Migration, Layouts5And6KeepWhatTheyAlreadyHad) {
  Store(ThreeLevels(5), 5);
  DatosAGuardar d = Load();
  EXPECT_EQ(d.EventosEnviados, std::vector<std::string>{"Session_5"});
  EXPECT_EQ(d.cantJugadasTot, 7);
  EXPECT_EQ(d.playerSkins, EightCharacters());
  EXPECT_EQ(d.dontUpdVerString, "0");
  EXPECT_EQ(Reread(), d);

  Store(ThreeLevels(6), 6);
  d = Load();
  EXPECT_EQ(d.cantJugadasTot, 99);  // counted since layout 6
  // The 3 set by ThreeLevels is not among the nine members of layout 6, so it never reached the
  // file.
  EXPECT_EQ(d.cantOnlineWin, 0);
  EXPECT_EQ(d.playerSkins, EightCharacters());
  EXPECT_EQ(d.partidasHastaRate, 13);
  EXPECT_EQ(Reread(), d);
}

TEST_F(Migration, CurrentLayoutIsReturnedAsReadAndNotRewritten) {
  DatosAGuardar stored = ThreeLevels(7);
  // Three skins instead of the usual fifty, so that a skins step applied by mistake would change
  // the record.
  stored.playerSkins = std::vector<std::int32_t>{1, 0, 1};
  Store(stored, 7);
  const auto before = ReadWholeFile(path_);
  struct stat statBefore {};
  ASSERT_EQ(::stat(path_.c_str(), &statBefore), 0);
  // Make any rewrite visible in the timestamp as well as in the bytes.
  const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), past, 0), 0);

  EXPECT_EQ(Load(), stored);

  struct stat statAfter {};
  ASSERT_EQ(::stat(path_.c_str(), &statAfter), 0);
  EXPECT_EQ(statAfter.st_mtim.tv_sec, 1'000'000'000);
  // Catches a rewrite that swaps in a new file, even one with identical bytes and a restored
  // timestamp.
  EXPECT_EQ(statAfter.st_ino, statBefore.st_ino);
  EXPECT_EQ(ReadWholeFile(path_), before);
}

TEST_F(Migration, NewerLayoutIsLeftAlone) {
  // Version 8 is written with the 13 current members. It must come back as 8, neither lowered to 7
  // nor run through any step.
  DatosAGuardar stored = ThreeLevels(8);
  Store(stored, 7);
  EXPECT_EQ(Load(), stored);
}

}  // namespace
}  // namespace memoria
