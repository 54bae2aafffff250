// memoria-save: shows a saved game data or settings file as JSON, or writes one from JSON.
//
//   memoria-save dump FILE          the record in FILE (migrated in memory; the file is not touched)
//   memoria-save write KIND FILE    KIND is gamedata or settings; the JSON comes on standard input
//
// Members the JSON leaves out are left out of the file too, so files of older layouts can be
// made. Any failure prints one line on standard error and exits with status 2.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "data/DatosMigration.h"
#include "data/RecordCodec.h"
#include "data/RecordJson.h"
#include "data/nrbf/Decoder.h"
#include "engine/AtomicFile.h"

namespace {

using memoria::RecordKind;
using Json = nlohmann::ordered_json;

constexpr int kFailure = 2;

int Fail(const std::string& message) {
  std::cerr << "memoria-save: " << message << "\n";
  return kFailure;
}

int Usage() { return Fail("usage: memoria-save dump FILE | memoria-save write gamedata|settings FILE"); }

int Dump(const std::string& path) {
  const auto bytes = memoria::ReadWholeFile(path);
  if (!bytes) return Fail("cannot read " + path);
  const auto decoded = memoria::nrbf::Decode(*bytes);
  if (!decoded) return Fail(path + ": not a saved record (" + decoded.error + ")");
  const auto kind = memoria::RecordKindOf(*decoded.document);
  if (!kind) return Fail(path + ": holds neither game data nor settings");
  Json json;
  switch (*kind) {
    case RecordKind::DatosAGuardar: {
      auto datos = memoria::DatosAGuardarFromDocument(*decoded.document);
      if (!datos) return Fail(path + ": " + datos.error);
      // Shown as the game would load it; the remote value is never available here.
      memoria::MigrarDatos(*datos.record, nullptr);
      json = memoria::ToJson(*datos.record);
      break;
    }
    case RecordKind::DatosConfig: {
      auto config = memoria::DatosConfigFromDocument(*decoded.document);
      if (!config) return Fail(path + ": " + config.error);
      json = memoria::ToJson(*config.record);
      break;
    }
  }
  std::cout << json.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  return 0;
}

int Write(std::string_view kind, const std::string& path) {
  if (kind != "gamedata" && kind != "settings") return Fail("unknown kind \"" + std::string(kind) + "\" (gamedata or settings)");
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  Json json;
  try {
    json = Json::parse(input);
  } catch (const Json::parse_error& e) {
    return Fail(std::string("bad JSON: ") + e.what());
  }
  std::string bytes;
  try {
    if (kind == "gamedata") {
      const auto parsed = memoria::DatosAGuardarFromJson(json);
      bytes = memoria::EncodeDatosAGuardar(parsed.record, parsed.members);
    } else {
      const auto parsed = memoria::DatosConfigFromJson(json);
      bytes = memoria::EncodeDatosConfig(parsed.record, parsed.members);
    }
  } catch (const std::invalid_argument& e) {
    return Fail(std::string("bad record: ") + e.what());
  }
  if (const std::string error = memoria::WriteFileAtomically(path, bytes); !error.empty()) return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "dump") return Dump(argv[2]);
  if (argc == 4 && std::string_view(argv[1]) == "write") return Write(argv[2], argv[3]);
  return Usage();
}
