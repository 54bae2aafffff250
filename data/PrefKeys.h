#pragma once
// Every key of the preference store the game uses, in one place.
#include <string>

namespace memoria::PrefKeys {

inline constexpr const char* hints = "hints";                    // int, default 0
inline constexpr const char* tickets = "tickets";                // int, default 0 (flushed on write)
inline constexpr const char* ticketDate = "ticketDate";          // "MM/dd/yyyy 00:00:00" of the last refill
inline constexpr const char* per = "per";                        // int, default 1: the online character
inline constexpr const char* LastScrollPos = "LastScrollPos";    // float, default 0: the deck list's position
inline constexpr const char* CantSession = "CantSession";        // int, default 0: app starts counted to 50
inline constexpr const char* MasJuegosPopup = "MasJuegosPopup";  // int, 1 once the promotion popup opened by itself
inline constexpr const char* OnlinePopup = "OnlinePopup";        // int, 1 once the online invitation showed
inline constexpr const char* cantIniciosRate = "cantIniciosRate";  // int: times the rate prompt showed

// "deck.{0}": 1 when a locked deck has been won.
inline std::string Deck(const std::string& deckKey) { return "deck." + deckKey; }

}  // namespace memoria::PrefKeys
