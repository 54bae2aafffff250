// The server's and the client's decoders of each other's messages, and the game payloads, on
// arbitrary bytes: no crash, and whatever decodes encodes and decodes again to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/Messages.h"
#include "protocol/Payloads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria::protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = DecodeRequest(text);
  if (auto* r = std::get_if<Request>(&request)) {
    auto again = DecodeRequest(EncodeRequest(*r));
    if (!std::holds_alternative<Request>(again) || !(std::get<Request>(again) == *r)) std::abort();
  }
  if (auto message = DecodeServerMessage(text)) {
    auto again = DecodeServerMessage(EncodeServerMessage(*message));
    if (!again || !(*again == *message)) std::abort();
  }
  if (auto move = DecodeJugada(text))
    if (DecodeJugada(Encode(*move)) != move) std::abort();
  if (auto board = DecodeDatosJuego(text))
    if (DecodeDatosJuego(Encode(*board)) != board) std::abort();
  return 0;
}
