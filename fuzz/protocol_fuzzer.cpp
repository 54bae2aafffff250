// The server's and the client's decoders of each other's messages, and the game payloads, on
// arbitrary bytes: no crash, whatever decodes encodes and decodes again to the same value, and
// the direct JSON writer gives the JSON library's bytes. A server message's text never holds
// the separator of a packed frame, and a frame splits into non-empty messages without one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/JsonText.h"
#include "protocol/Messages.h"
#include "protocol/Payloads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria::protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = DecodeRequest(text);
  if (auto* r = std::get_if<Request>(&request)) {
    auto again = DecodeRequest(EncodeRequest(*r));
    if (!std::holds_alternative<Request>(again) || !(std::get<Request>(again) == *r)) std::abort();
    if (FieldsJson(r->fields) != FieldsToJson(r->fields).dump()) std::abort();
  }
  if (auto message = DecodeServerMessage(text)) {
    const auto encoded = EncodeServerMessage(*message);
    if (encoded.find(kMessageSeparator) != std::string::npos) std::abort();
    auto again = DecodeServerMessage(encoded);
    if (!again || !(*again == *message)) std::abort();
    if (const auto* snapshot = std::get_if<Snapshot>(&*message))
      if (EncodeDocument(snapshot->doc) != DocumentToJson(snapshot->doc).dump()) std::abort();
  }
  std::size_t covered = 0;
  for (const auto piece : SplitFrame(text)) {
    if (piece.empty() || piece.find(kMessageSeparator) != std::string_view::npos) std::abort();
    covered += piece.size();
  }
  if (covered > text.size()) std::abort();
  if (auto move = DecodeJugada(text))
    if (DecodeJugada(Encode(*move)) != move) std::abort();
  if (auto board = DecodeDatosJuego(text))
    if (DecodeDatosJuego(Encode(*board)) != board) std::abort();
  return 0;
}
