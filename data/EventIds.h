/*
 * Compile-time strings that reach the analytics service exactly as typed here, case included, so
 * editing one starts a new name there instead of renaming the old one. GlobalDataManager pairs an
 * event with its parameters when a game ends or the sign-in state changes. Milestone names have a
 * second use: EnviarEventoFirebase stores them in the player's saved record to send each one once,
 * so a changed milestone string counts as unsent and goes out again.
 */
#pragma once
// Every analytics event and parameter the game sends, by name.
namespace memoria::EventIds {

// The analytics service's own standard names.
inline constexpr const char* event_level_end = "level_end";
inline constexpr const char* event_screen_view = "screen_view";
// Carries the level code as a 64-bit integer in level_end, so a quick-game board arrives as 10000
// plus its number.
inline constexpr const char* param_level = "level";
inline constexpr const char* param_score = "score";
// Carries the level code as text in the two versus events, unlike the integer sent under level.
inline constexpr const char* param_level_name = "level_name";
inline constexpr const char* param_screen_name = "screen_name";
inline constexpr const char* param_screen_class = "screen_class";
inline constexpr const char* param_value = "value";

inline constexpr const char* event_levelEndVs = "level_end_vs_local";
inline constexpr const char* event_levelEndVsOnline = "level_end_vs_online";
inline constexpr const char* event_unlock_online_reward = "unlock_online_reward";
// ControlaEventosJugadas picks one of these from the total of finished games: the highest
// threshold reached, so 25 games select jugadas_20.
inline constexpr const char* event_jugadas_1 = "jugadas_1";
inline constexpr const char* event_jugadas_10 = "jugadas_10";
inline constexpr const char* event_jugadas_20 = "jugadas_20";
inline constexpr const char* event_jugadas_50 = "jugadas_50";
inline constexpr const char* event_jugadas_100 = "jugadas_100";
inline constexpr const char* event_jugadas_200 = "jugadas_200";
// NivelesAlcanzados tries the thresholds up to the last ladder level reached, so level 12 covers
// level_5 and level_10.
inline constexpr const char* event_level_5 = "level_5";
inline constexpr const char* event_level_10 = "level_10";
inline constexpr const char* event_level_20 = "level_20";
inline constexpr const char* event_level_50 = "level_50";
inline constexpr const char* event_level_80 = "level_80";
// Logged on a successful sign-in only when the saved setting said disconnected, so repeated
// sign-ins do not add to it.
inline constexpr const char* event_gp_conectado = "ConectadoGooglePlay";
inline constexpr const char* event_gp_desconectado = "DesconectadoGooglePlay";
inline constexpr const char* event_juego_rapido = "CargaJuegoRapido";
inline constexpr const char* event_juego_multiplayer = "CargaJuegoMultiplayer";
inline constexpr const char* event_juego_online = "CargaJuegoOnline";
inline constexpr const char* event_restart_level = "RestartLevel";
inline constexpr const char* event_quit_level = "QuitLevel";
inline constexpr const char* event_open_pause = "OpenPause";
inline constexpr const char* event_recompensa = "GetReward";
inline constexpr const char* event_rate_open = "OpenRateApp";
inline constexpr const char* event_rate_now = "RateAppNow";
inline constexpr const char* event_rate_later = "RateAppLater";
inline constexpr const char* event_rate_dont = "DontRateApp";
inline constexpr const char* event_update_show = "ShowUpdateApp";
inline constexpr const char* event_update_clic = "UpdateAppNow";
inline constexpr const char* event_idioma_cambio = "CambioIdioma";
inline constexpr const char* event_achivements_open = "OpenAchivements";
inline constexpr const char* event_share = "ShareMainClick";
inline constexpr const char* event_open_mas_juegos = "OpenMasJuegosPop";
inline constexpr const char* event_mas_juegos = "MasJuegos";
inline constexpr const char* event_session_5 = "Session_5";
inline constexpr const char* event_session_10 = "Session_10";

// Stars of the game just finished, which can be lower than the best kept in the level's record.
inline constexpr const char* param_stars = "Stars";
inline constexpr const char* param_moves = "Moves";
inline constexpr const char* param_bot = "bot";
inline constexpr const char* param_error = "error";
inline constexpr const char* param_reward_id = "reward_id";
inline constexpr const char* param_tema = "Tema";
inline constexpr const char* param_avatar = "avatar";
inline constexpr const char* param_reward = "reward";
inline constexpr const char* param_cantidad = "Cantidad";
inline constexpr const char* param_idioma = "Idioma";
inline constexpr const char* param_event_source = "event_source";
inline constexpr const char* param_prom_juego = "prom_juego";

inline constexpr const char* user_app_language = "app_language";

}  // namespace memoria::EventIds
