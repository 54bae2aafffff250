// Every text key the code asks for is in every language's table, and no table holds a key that
// no code asks for. Keys are found in the sources as literals ("Menu.Titulo"); a literal that
// is the front of a key built at run time ("Deck." + key) is expanded from the lists below.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "data/AchievementIds.h"
#include "menus/Logros.h"
#include "services/ContentManager.h"

namespace memoria {
namespace {

namespace fs = std::filesystem;
const fs::path kSource = MEMORIA_SOURCE_DIR;
const char* kCodeFolders[] = {"app", "board", "common", "data", "menus", "modes", "online", "platform", "scenes", "services", "stats", "ui", "mydecks"};
const char* kLanguages[] = {"es", "en", "pt", "fr", "de", "it"};

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The source without its // comments (examples in comments are not requests).
std::string WithoutComments(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    bool inString = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) inString = !inString;
      if (!inString && line.compare(i, 2, "//") == 0) {
        line.resize(i);
        break;
      }
    }
    out += line + "\n";
  }
  return out;
}

// Fronts of keys built at run time, with every ending the code can put after them.
std::map<std::string, std::vector<std::string>> Expansions() {
  std::vector<std::string> decks = ContentManager::CatalogKeys();
  std::vector<std::string> logros, descripciones;
  for (const LogroDef& def : CatalogoLogros()) {
    logros.push_back(def.key);
    logros.push_back(std::string(def.key) + ".Desc");
  }
  // Every built-in deck picture's name: "<deck>.<n>" for the 36 motifs of each deck.
  std::vector<std::string> imagenes;
  for (const auto& deck : decks)
    for (int n = 0; n < 36; ++n) imagenes.push_back(deck + "." + std::to_string(n));
  return {{"Deck.", decks}, {"Logro.", logros}, {"Juego.Jugador", {"1", "2"}}, {"Imagen.", imagenes}};
}

struct Requested {
  std::set<std::string> keys;
  std::set<std::string> unknownFronts;  // built keys without an entry in Expansions()
};

Requested KeysInCode() {
  // A key: a capitalised word, a dot, then words; not a file name or a .NET type of the saved records.
  static const std::regex literal(R"re("([A-Z][A-Za-z0-9]*\.[A-Za-z0-9_.]*)"(\s*\+)?)re");
  static const std::regex notKey(R"(.*\.(ttf|png|svg|json|wav|bin|txt)$|^System\..*)");
  const auto expansions = Expansions();
  Requested out;
  for (const char* folder : kCodeFolders) {
    if (!fs::is_directory(kSource / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string text = WithoutComments(Read(entry.path()));
      for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
        const std::string key = (*it)[1];
        if (std::regex_match(key, notKey)) continue;
        const bool front = (*it)[2].matched || key.back() == '.';
        if (!front) {
          out.keys.insert(key);
          continue;
        }
        const auto found = expansions.find(key);
        if (found == expansions.end()) {
          out.unknownFronts.insert(key + " (" + fs::relative(entry.path(), kSource).string() + ")");
          continue;
        }
        for (const auto& ending : found->second) out.keys.insert(key + ending);
      }
    }
  }
  return out;
}

std::map<std::string, std::string> Table(const std::string& code) {
  const auto doc = nlohmann::json::parse(Read(kSource / "assets/Idiomas" / (code + ".json")), nullptr, false);
  std::map<std::string, std::string> table;
  if (!doc.is_object()) return table;
  for (const auto& [key, value] : doc.items()) table[key] = value.is_string() ? value.get<std::string>() : std::string();
  return table;
}

TEST(LocalisationTables, EveryKeyTheCodeAsksForIsInEveryTableAndNoTableHasOthers) {
  const Requested requested = KeysInCode();
  ASSERT_GT(requested.keys.size(), 50u) << "the key search found too little to be working";
  EXPECT_TRUE(requested.unknownFronts.empty()) << "keys built at run time with no list of endings here: "
                                               << ::testing::PrintToString(requested.unknownFronts);
  for (const char* code : kLanguages) {
    SCOPED_TRACE(code);
    const auto table = Table(code);
    ASSERT_FALSE(table.empty()) << "no table, or not a JSON object of texts";
    std::vector<std::string> missing, empty, unused;
    for (const auto& key : requested.keys) {
      const auto it = table.find(key);
      if (it == table.end()) missing.push_back(key);
      else if (it->second.empty()) empty.push_back(key);
    }
    for (const auto& [key, text] : table)
      if (!requested.keys.contains(key)) unused.push_back(key);
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(empty.empty()) << "empty or not text: " << ::testing::PrintToString(empty);
    EXPECT_TRUE(unused.empty()) << "asked for by no code: " << ::testing::PrintToString(unused);
  }
}

// An achievement counted in steps says its total in every language: the screen shows "0/1000"
// beside it, and a description left at an old figure would promise another.
TEST(LocalisationTables, EveryStepAchievementsDescriptionNamesItsTotal) {
  for (const char* code : kLanguages) {
    SCOPED_TRACE(code);
    const auto table = Table(code);
    for (const auto& [key, total] : Logros::PasosTotales()) {
      const auto it = table.find(std::string("Logro.") + key + ".Desc");
      ASSERT_NE(it, table.end()) << key;
      const std::regex figure("(^|[^0-9])" + std::to_string(total) + "([^0-9]|$)");
      EXPECT_TRUE(std::regex_search(it->second, figure)) << key << ": \"" << it->second << "\" does not name " << total;
    }
  }
}

TEST(LocalisationTables, TheLanguageListOffersTheSixTablesByTheirOwnNames) {
  const auto doc = nlohmann::json::parse(Read(kSource / "assets/Idiomas/idiomas.json"), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  std::map<std::string, std::string> offered;
  for (const auto& l : doc.at("languages")) offered[l.at("code").get<std::string>()] = l.at("name").get<std::string>();
  const std::map<std::string, std::string> expected = {{"es", "Español"}, {"en", "English"}, {"pt", "Português"},
                                                       {"fr", "Français"}, {"de", "Deutsch"}, {"it", "Italiano"}};
  EXPECT_EQ(offered, expected);
  EXPECT_TRUE(offered.contains(doc.at("default").get<std::string>()));
  for (const auto& [code, name] : offered)
    EXPECT_TRUE(fs::exists(kSource / "assets/flags/Banderas" / ("flag_" + code + ".svg"))) << "no flag for " << code;
}

// French sets "? ! : ;" apart by a space that must not break: with a plain one a line can end
// before the mark and leave it alone on the next.
TEST(LocalisationTables, FrenchMarksStayOnTheLineOfTheirWord) {
  const auto table = Table("fr");
  ASSERT_FALSE(table.empty());
  const std::string noBreak = "\xC2\xA0";
  std::vector<std::string> plain;
  int marked = 0;
  for (const auto& [key, text] : table)
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (std::string("?!:;").find(text[i]) == std::string::npos) continue;
      if (text[i - 1] == ' ') plain.push_back(key + ": \"" + text + "\"");
      else if (i >= 2 && text.compare(i - 2, 2, noBreak) == 0) ++marked;
    }
  EXPECT_TRUE(plain.empty()) << ::testing::PrintToString(plain);
  EXPECT_GE(marked, 27) << "the marks set apart by a no-break space";
}

}  // namespace
}  // namespace memoria
