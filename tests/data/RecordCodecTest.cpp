// Records to bytes and back, and how members a stream lacks or mistypes are read.
#include <gtest/gtest.h>

#include "SampleRecords.h"
#include "StreamBytes.h"
#include "data/RecordCodec.h"
#include "data/nrbf/Decoder.h"

namespace memoria {
namespace {

TEST(RecordCodec, GameDataRoundTrips) {
  // Covers a new record with empty collections as well as the two filled samples.
  for (const DatosAGuardar& datos : {DatosAGuardar{}, testing::ReferenceDatos(), testing::BusyDatos()}) {
    const auto read = DecodeDatosAGuardar(EncodeDatosAGuardar(datos));
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(*read.record, datos);
  }
}

// A new record holds empty lists, so the members are reset here to check that absent is written as
// null and does not come back as empty.
TEST(RecordCodec, AbsentValuesRoundTripAsAbsent) {
  DatosAGuardar datos;
  datos.LogrosDesbloqueados.reset();
  datos.EventosEnviados.reset();
  datos.dontUpdVerString.reset();
  datos.playerSkins.reset();
  const auto read = DecodeDatosAGuardar(EncodeDatosAGuardar(datos));
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(*read.record, datos);
}

TEST(RecordCodec, SettingsRoundTrip) {
  DatosConfig odd;
  odd.sonido = false;
  odd.conectadoGoogle = false;
  odd.idioma = "pt-BR";
  odd.primeraCorrida = false;
  DatosConfig absent;
  absent.idioma.reset();
  for (const DatosConfig& config : {DatosConfig{}, odd, absent}) {
    const auto read = DecodeDatosConfig(EncodeDatosConfig(config));
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(*read.record, config);
  }
}

// The second argument of the encoder names the members to write. Whatever is left out must not
// pick up the sample's values, nor the defaults of a new record.
TEST(RecordCodec, MembersLeftOutReadAsZeroFalseOrAbsent) {
  const auto bytes = EncodeDatosAGuardar(testing::BusyDatos(), std::vector<std::string>{"VERSION", "datosNiveles"});
  const auto read = DecodeDatosAGuardar(bytes);
  ASSERT_TRUE(read) << read.error;
  const DatosAGuardar& d = *read.record;
  EXPECT_EQ(d.VERSION, 9);
  EXPECT_EQ(d.datosNiveles, testing::BusyDatos().datosNiveles);
  EXPECT_EQ(d.partidasHastaRate, 0);
  EXPECT_FALSE(d.muestraRate);
  EXPECT_FALSE(d.LogrosDesbloqueados);
  EXPECT_FALSE(d.EventosEnviados);
  EXPECT_FALSE(d.dontUpdVerString);
  EXPECT_FALSE(d.playerSkins);

  const auto config = DecodeDatosConfig(EncodeDatosConfig(DatosConfig{}, std::vector<std::string>{"musica"}));
  ASSERT_TRUE(config) << config.error;
  // Only musica was written and it comes back true. The other four are false or absent, although a
  // new DatosConfig has sonido set.
  EXPECT_EQ(*config.record, (DatosConfig{false, true, false, std::nullopt, false}));
}

TEST(RecordCodec, MembersTheRecordDoesNotKnowAreIgnored) {
  // The unknown futuro is an Int64 placed before musica, so its eight bytes have to be consumed by
  // their declared type for musica to be read from the right position. The unknown string after it
  // must be passed over as well.
  testing::StreamBytes s;
  s.Header()
      .Library(2, "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null")
      .U8(5).I32(1).Str("DatosConfig").I32(3).Str("futuro").Str("musica").Str("otroFuturo")
      .U8(0).U8(0).U8(1).U8(9).U8(1).I32(2)
      .U64(123).U8(1).U8(6).I32(3).Str("x")
      .End();
  const auto read = DecodeDatosConfig(s.Bytes());
  ASSERT_TRUE(read) << read.error;
  EXPECT_TRUE(read.record->musica);
  // sonido is not in the stream at all, so it reads as false.
  EXPECT_FALSE(read.record->sonido);
}

TEST(RecordCodec, RecognisesTheRecordKind) {
  const auto kindOf = [](const std::string& bytes) { return RecordKindOf(*nrbf::Decode(bytes).document); };
  EXPECT_EQ(kindOf(EncodeDatosAGuardar(DatosAGuardar{})), RecordKind::DatosAGuardar);
  EXPECT_EQ(kindOf(EncodeDatosConfig(DatosConfig{})), RecordKind::DatosConfig);

  // Builds a root class with no members, which leaves the class name as the only thing the kind
  // can be decided by.
  const auto named = [](std::string_view name) {
    testing::StreamBytes s;
    s.Header().Library(2, "x").U8(5).I32(1).Str(name).I32(0).I32(2).End();
    return s.Bytes();
  };
  // The namespace before the dot and the outer class before the plus sign are disregarded; what
  // remains has to equal the record name.
  EXPECT_EQ(kindOf(named("Save.Old+DatosConfig")), RecordKind::DatosConfig);
  // Ending in the record name is not enough: without a dot or plus sign in front of it,
  // MisDatosConfig is a different class. The decoder applies the same rule to MisDatosAGuardar
  // below.
  EXPECT_EQ(kindOf(named("MisDatosConfig")), std::nullopt);
  EXPECT_FALSE(DecodeDatosAGuardar(named("MisDatosAGuardar")));
}

}  // namespace
}  // namespace memoria
