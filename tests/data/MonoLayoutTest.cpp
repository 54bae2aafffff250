// Byte-level agreement with what Mono's BinaryFormatter writes for our records, so files pass
// between us and a standard .NET reader in both directions.
#include <gtest/gtest.h>

#include "SampleRecords.h"
#include "StreamBytes.h"
#include "data/RecordCodec.h"
#include "data/nrbf/Decoder.h"
#include "data/nrbf/DotNetCollections.h"

namespace memoria {
namespace {

std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ' || hex[i] == '\n') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

// A settings file written by Mono 6.8 (idioma "es", musica false), byte for byte.
const std::string kMonoSettings = FromHex(
    "0001 0000 00ff ffff ff01 0000 0000 0000 000c 0200 0000 4641 7373 656d 626c 792d"
    "4353 6861 7270 2c20 5665 7273 696f 6e3d 302e 302e 302e 302c 2043 756c 7475 7265"
    "3d6e 6575 7472 616c 2c20 5075 626c 6963 4b65 7954 6f6b 656e 3d6e 756c 6c05 0100"
    "0000 0b44 6174 6f73 436f 6e66 6967 0500 0000 0673 6f6e 6964 6f06 6d75 7369 6361"
    "0f63 6f6e 6563 7461 646f 476f 6f67 6c65 0669 6469 6f6d 610e 7072 696d 6572 6143"
    "6f72 7269 6461 0000 0001 0001 0101 0102 0000 0001 0001 0603 0000 0002 6573 010b");

TEST(MonoLayout, SettingsFileIsByteForByteWhatMonoWrites) {
  ASSERT_EQ(kMonoSettings.size(), 192u);
  DatosConfig config;
  config.musica = false;
  config.idioma = "es";
  EXPECT_EQ(EncodeDatosConfig(config), kMonoSettings);

  const auto read = DecodeDatosConfig(kMonoSettings);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(*read.record, config);
}

// Mono wrote the reference record as 2716 bytes with these records at these offsets.
TEST(MonoLayout, GameDataRecordsSitWhereMonoPutsThem) {
  const std::string bytes = EncodeDatosAGuardar(testing::ReferenceDatos());
  ASSERT_EQ(bytes.size(), 2716u);
  struct At {
    std::size_t offset;
    std::uint8_t record;
    std::int32_t id;
  };
  const At expected[] = {
      {0x011, 12, 2},    // BinaryLibrary
      {0x05d, 5, 1},     // DatosAGuardar
      {0x362, 4, 3},     // Dictionary`2
      {0x5fc, 4, 4},     // List`1
      {0x6ad, 1, 5},     // the second List`1, as ClassWithId
      {0x6c3, 15, 7},    // playerSkins
      {0x6e5, 4, 8},     // the comparer
      {0x781, 7, 9},     // KeyValuePairs
      {0x86f, 4, -12},   // first KeyValuePair`2, inline with a negative id
      {0x97e, 1, -14},   // second KeyValuePair`2
      {0x990, 17, 10},   // first list's _items
      {0x9c3, 17, 11},   // second list's _items
      {0x9d9, 5, 13},    // DatosNiveles of level 3
      {0xa76, 1, 15},    // DatosNiveles of level 12
  };
  for (const At& at : expected) {
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[at.offset]), at.record) << "at 0x" << std::hex << at.offset;
    std::int32_t id;
    std::memcpy(&id, bytes.data() + at.offset + 1, 4);
    EXPECT_EQ(id, at.id) << "at 0x" << std::hex << at.offset;
  }
  EXPECT_EQ(bytes.back(), '\x0b');
  // Member types of DatosAGuardar, then the additional info of the first members.
  EXPECT_EQ(bytes.substr(0x12f, 16), FromHex("0000 0303 0003 0001 0000 0000 0708 01db"));
  EXPECT_EQ(bytes.substr(0, 0x5d), kMonoSettings.substr(0, 0x5d));  // header and library
  // The second item (id 17: ids 12 to 16 went to records queued earlier) as length-prefixed
  // UTF-8, then the run of two nulls to the capacity.
  EXPECT_EQ(bytes.substr(0x9ab, 24), FromHex("0611 0000 0010 c3b1 616e 64c3 ba20 2271 756f 7465 6422 0d02"));
}

TEST(MonoLayout, LocalDateKeepsItsWallClockTicks) {
  const auto date = DateTime::FromBits(0x88dc767791daf700ULL);
  ASSERT_TRUE(date);
  EXPECT_EQ(date->kind, DateTimeKind::Local);
  EXPECT_EQ(date->ticks, 638515503100000000);
  EXPECT_EQ(date->ToIso8601().substr(0, 27), "2024-05-17T13:45:10.0000000");
  EXPECT_EQ(*date, DateTime::FromCivil(2024, 5, 17, 13, 45, 10, 0, DateTimeKind::Local));
}

TEST(MonoLayout, EmptyCollectionsHaveTheirDotNetShape) {
  const auto decoded = nrbf::Decode(EncodeDatosAGuardar(DatosAGuardar{}));
  ASSERT_TRUE(decoded);
  const nrbf::Document& doc = *decoded.document;
  const nrbf::Object* dictionary = doc.Deref(*doc.Root()->Member("datosNiveles"));
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->layout->memberNames, (std::vector<std::string>{"Version", "Comparer", "HashSize"}));
  EXPECT_EQ(*dictionary->Member("HashSize"), nrbf::Value{0});
  // Both empty lists point at one shared empty array.
  const nrbf::Object* logros = doc.Deref(*doc.Root()->Member("LogrosDesbloqueados"));
  const nrbf::Object* eventos = doc.Deref(*doc.Root()->Member("EventosEnviados"));
  ASSERT_TRUE(logros && eventos);
  EXPECT_EQ(*logros->Member("_items"), *eventos->Member("_items"));
  EXPECT_TRUE(doc.Deref(*logros->Member("_items"))->values.empty());
}

TEST(MonoLayout, GrowthFiguresFollowDotNetCollections) {
  const std::pair<std::size_t, std::int32_t> buckets[] = {{0, 0},  {1, 3},   {3, 3},   {4, 7},   {7, 7},   {8, 17},
                                                           {17, 17}, {18, 37}, {37, 37}, {38, 89}, {89, 89}, {90, 197}};
  for (const auto& [count, size] : buckets) EXPECT_EQ(nrbf::dotnet::DictionaryHashSize(count), size) << count;
  const std::pair<std::size_t, std::int32_t> capacities[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {9, 16}, {300, 512}};
  for (const auto& [count, capacity] : capacities) EXPECT_EQ(nrbf::dotnet::ListCapacity(count), capacity) << count;
}

// An older layout as a .NET writer lays it out, built here record by record: five members only,
// foreign namespace and comparer names, a level record whose members come in another order, a
// string shared by reference, and a run of nulls after the list's items.
TEST(MonoLayout, ReadsAnOlderLayoutFromAnotherWriter) {
  constexpr char kLib[] = "SomeGame, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";
  testing::StreamBytes s;
  s.Header()
      .Library(2, kLib)
      .U8(5).I32(1).Str("Game.Save.DatosAGuardar").I32(5)
      .Str("partidasHastaRate").Str("muestraRate").Str("datosNiveles").Str("LogrosDesbloqueados").Str("VERSION")
      .U8(0).U8(0).U8(3).U8(3).U8(0)
      .U8(8).U8(1).Str("System.Collections.Generic.Dictionary`2[[System.Int32, mscorlib, Version=2.0.0.0]]")
      .Str("System.Collections.Generic.List`1[[System.String, mscorlib, Version=2.0.0.0]]").U8(8)
      .I32(2)
      .I32(9).U8(0).U8(9).I32(3).U8(9).I32(4).I32(2)
      // the dictionary
      .U8(4).I32(3).Str("System.Collections.Generic.Dictionary`2[...]").I32(4)
      .Str("Version").Str("Comparer").Str("HashSize").Str("KeyValuePairs")
      .U8(0).U8(3).U8(0).U8(3)
      .U8(8).Str("System.Collections.Generic.EqualityComparer`1+DefaultComparer[[System.Int32]]").U8(8)
      .Str("System.Collections.Generic.KeyValuePair`2[...][]")
      .I32(1).U8(9).I32(5).I32(3).U8(9).I32(6)
      // the list
      .U8(4).I32(4).Str("System.Collections.Generic.List`1[...]").I32(3).Str("_items").Str("_size").Str("_version")
      .U8(6).U8(0).U8(0).U8(8).U8(8)
      .U8(9).I32(7).I32(2).I32(2)
      // the comparer
      .U8(4).I32(5).Str("System.Collections.Generic.EqualityComparer`1+DefaultComparer[[System.Int32]]").I32(0)
      // the entries
      .U8(7).I32(6).U8(0).I32(1).I32(1).U8(3).Str("System.Collections.Generic.KeyValuePair`2[...]")
      .U8(4).I32(-8).Str("System.Collections.Generic.KeyValuePair`2[...]").I32(2).Str("key").Str("value")
      .U8(0).U8(4).U8(8).Str("Game.Save.DatosNiveles").I32(2)
      .I32(4).U8(9).I32(9)
      // the items: one string, the same string again by reference, then nulls to the capacity
      .U8(17).I32(7).I32(4).U8(6).I32(10).Str("logro").U8(9).I32(10).U8(13).U8(2)
      // the level, members in another order than ours
      .U8(5).I32(9).Str("Game.Save.DatosNiveles").I32(3).Str("cantJugadasHistoricas").Str("ultimaJugada").Str("estrellas")
      .U8(0).U8(0).U8(0).U8(8).U8(13).U8(8).I32(2)
      .I32(4).U64(0x88dc767791daf700ULL).I32(2)
      .End();

  const auto read = DecodeDatosAGuardar(s.Bytes());
  ASSERT_TRUE(read) << read.error;
  const DatosAGuardar& d = *read.record;
  EXPECT_EQ(d.partidasHastaRate, 9);
  EXPECT_FALSE(d.muestraRate);
  EXPECT_EQ(d.VERSION, 2);
  EXPECT_EQ(d.LogrosDesbloqueados, (std::vector<std::string>{"logro", "logro"}));
  ASSERT_EQ(d.datosNiveles.size(), 1u);
  const DatosNiveles& nivel = d.datosNiveles.at(4);
  EXPECT_EQ(nivel.cantJugadasHistoricas, 4);
  EXPECT_EQ(nivel.estrellas, 2);
  EXPECT_EQ(nivel.ultimaJugada.ToBits(), 0x88dc767791daf700ULL);
  EXPECT_EQ(nivel.puntuacionMaxima, 0);
  // Members the layout lacks read as zero or absent, not as a new record's values.
  EXPECT_FALSE(d.EventosEnviados.has_value());
  EXPECT_FALSE(d.dontUpdVerString.has_value());
  EXPECT_FALSE(d.playerSkins.has_value());
  EXPECT_EQ(d.cantJugadasTot, 0);
  EXPECT_EQ(d.dontUpdateVersion, 0.0f);
}

}  // namespace
}  // namespace memoria
