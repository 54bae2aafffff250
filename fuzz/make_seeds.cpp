// Writes a handful of valid record files into the folder given, as seeds for the fuzzers.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "data/RecordCodec.h"

namespace {

// The temporary stream closes at the end of the statement, so the file is complete on return; an
// existing one is replaced.
void Put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  using namespace memoria;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  DatosAGuardar full;
  for (int code : {1, 2, 10003}) {
    // The codes give 1, 2 and 3 stars, so the entries differ.
    full.datosNiveles[code].estrellas = code % 4;
    full.datosNiveles[code].cantJugadasHistoricas = 2;
    full.datosNiveles[code].ultimaJugada = *DateTime::FromCivil(2024, 5, 17, 13, 45, 10);
  }
  full.LogrosDesbloqueados = std::vector<std::string>{"logro", "otro"};
  full.EventosEnviados = std::vector<std::string>{"evt"};
  // Also seeds a record in which this member holds no value.
  full.dontUpdVerString.reset();

  Put(folder / "gamedata_new.bin", EncodeDatosAGuardar(DatosAGuardar{}));
  Put(folder / "gamedata_full.bin", EncodeDatosAGuardar(full));
  // Set only after the full record is written, so the new version goes into the last game data
  // seed alone.
  full.VERSION = 2;
  const auto& members = DatosAGuardarMembers();
  // Passing a member list writes a shorter layout, here the first five names; the list must hold
  // at least that many.
  Put(folder / "gamedata_layout2.bin", EncodeDatosAGuardar(full, std::vector<std::string>(members.begin(), members.begin() + 5)));
  DatosConfig config;
  config.idioma = "es";
  Put(folder / "settings.bin", EncodeDatosConfig(config));
  return 0;
}
