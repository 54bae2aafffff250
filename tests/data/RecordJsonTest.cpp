// The JSON form used by memoria-save: round trips, member selection, refusals.
#include <gtest/gtest.h>

#include "SampleRecords.h"
#include "data/RecordCodec.h"
#include "data/RecordJson.h"

namespace memoria {
namespace {

using Json = nlohmann::ordered_json;

// Goes through dump() and parse() so that the text itself is tested, not just the tree in memory.
// A complete record must also report its full member list, in stored order.
TEST(RecordJson, RecordsRoundTripThroughJsonText) {
  for (const DatosAGuardar& d : {DatosAGuardar{}, testing::ReferenceDatos(), testing::BusyDatos()}) {
    const auto back = DatosAGuardarFromJson(Json::parse(ToJson(d).dump()));
    EXPECT_EQ(back.record, d);
    EXPECT_EQ(back.members, DatosAGuardarMembers());
  }
  DatosConfig c;
  // An empty optional must come back empty and still be listed among the members, so it has to
  // appear in the JSON instead of being left out.
  c.idioma.reset();
  c.musica = false;
  const auto back = DatosConfigFromJson(Json::parse(ToJson(c).dump()));
  EXPECT_EQ(back.record, c);
  EXPECT_EQ(back.members, DatosConfigMembers());
}

TEST(RecordJson, KeepsTheStoredMemberOrder) {
  const Json j = ToJson(DatosAGuardar{});
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  // This relies on ordered_json, which keeps insertion order; plain nlohmann::json would sort the
  // keys by name.
  EXPECT_EQ(keys, DatosAGuardarMembers());
  // JSON object keys are strings, so level 12 is found under "12". The time carries seven
  // decimals, enough for steps of 100 nanoseconds.
  EXPECT_EQ(ToJson(testing::ReferenceDatos())["datosNiveles"]["12"]["ultimaJugada"], "2023-12-31T23:59:59.0000000");
}

TEST(RecordJson, OnlyTheNamedMembersAreWritten) {
  const auto parsed = DatosAGuardarFromJson(Json::parse(R"({"VERSION": 2, "muestraRate": false,
      "datosNiveles": {"3": {"cantJugadasHistoricas": 4}}})"));
  EXPECT_EQ(parsed.members, (std::vector<std::string>{"VERSION", "muestraRate", "datosNiveles"}));
  // The member list found while parsing is handed to the encoder, so three members reach the
  // stream. On reading back, the others show as zero or as an empty optional.
  const auto read = DecodeDatosAGuardar(EncodeDatosAGuardar(parsed.record, parsed.members));
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(read.record->VERSION, 2);
  EXPECT_EQ(read.record->datosNiveles.at(3).cantJugadasHistoricas, 4);
  EXPECT_EQ(read.record->partidasHastaRate, 0);
  EXPECT_FALSE(read.record->EventosEnviados);
}

TEST(RecordJson, RefusesWhatIsNotARecord) {
  // Each text is valid JSON that breaks one rule: a wrong type, an unknown key, or a value out of
  // range. For example, 2147483648 is one more than a 32-bit int can hold.
  const char* cases[] = {
      R"([1, 2])",
      R"({"VERSION": "7"})",
      R"({"VERSION": 2147483648})",
      R"({"VERSION": 1.5})",
      R"({"muestraRate": 1})",
      R"({"versión": 7})",
      R"({"LogrosDesbloqueados": [1]})",
      R"({"playerSkins": [1, true]})",
      R"({"datosNiveles": {"x": {}}})",
      R"({"datosNiveles": {"3": {"estrellas": 1, "extra": 0}}})",
      R"({"datosNiveles": {"3": {"ultimaJugada": "yesterday"}}})",
  };
  // Parsing happens inside the check, but a syntax error from the library is not a
  // std::invalid_argument, so a mistyped case would fail instead of passing by accident.
  for (const char* text : cases) EXPECT_THROW(DatosAGuardarFromJson(Json::parse(text)), std::invalid_argument) << text;
  EXPECT_THROW(DatosConfigFromJson(Json::parse(R"({"sonido": "yes"})")), std::invalid_argument);
  // VERSION belongs to the game data; the settings reader must refuse it as an unknown member.
  EXPECT_THROW(DatosConfigFromJson(Json::parse(R"({"VERSION": 7})")), std::invalid_argument);
}

}  // namespace
}  // namespace memoria
