// "JuegoOnline_Menu" (the lobby: character, tickets, play) and "JuegoOnline" (search, match,
// results).
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "modes/UIPauseGame.h"
#include "online/LevelManagerVsOnline.h"
#include "online/PantallasOnline.h"
#include "scenes/EnfoqueTablero.h"
#include "scenes/GameSceneParts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "ui/GameScreens.h"

namespace memoria::scenes {

void BuildJuegoOnlineMenu(Engine& engine) {
  const ui::Kit kit = ScreenKit(engine);
  Transform& canvas = BuildMenuFrame(engine, kit);
  auto* menu = engine.CreateObject("MenuOnlineManager")->AddComponent<MenuOnlineManager>();
  kit.Label(canvas, "Titulo", kit.T("Online.Titulo"), {ui::kTextTitle, true, ui::kTextOnBackground},
            ui::At(ui::kTop, {960, 140}, {0, -120}));
  // The selected character large above the grid, the ticket count beside it.
  Image* elegido = kit.Picture(canvas, "PersonajeElegido", RutaPersonaje(0), ui::At(ui::kTop, {420, 420}, {-160, -300}),
                               ui::kCyan);
  menu->figuraElegida = elegido;
  kit.Picture(canvas, "IconoTicket", "Sprites/IconoTicket", ui::At(ui::kTop, {120, 120}, {250, -420}), ui::kAmber);
  menu->txtTickets = kit.Label(canvas, "txtTickets", "0", ui::kFigureOnBackground, ui::At(ui::kTop, {200, 120}, {390, -420}));
  // Eight characters, 4 x 2.
  for (int i = 0; i < 8; ++i) {
    const float x = -360 + 240.f * static_cast<float>(i % 4);
    const float y = 60 - 260.f * static_cast<float>(i / 4);
    Image* disco = kit.Box(canvas, "Personaje" + std::to_string(i), ui::At(ui::kCentre, {220, 220}, {x, y}), ui::kIconDisc, 110);
    auto* boton = disco->gameObject().AddComponent<Button>();
    auto* bp = disco->gameObject().AddComponent<BotonPersonaje>();
    bp->codigo = i;
    bp->menu = menu;
    bp->figura = kit.Picture(disco->transform(), "Figura", RutaPersonaje(i), ui::At(ui::kCentre, {190, 190}), ui::kCyan);
    bp->candado = &kit.Picture(disco->transform(), "Candado", "Sprites/IconoCandado", ui::At(ui::kCentre, {90, 90}))->gameObject();
    boton->onClick.Subscribe(ui::Calls(bp, &BotonPersonaje::Elegir));
    menu->personajes[static_cast<std::size_t>(i)] = bp;
  }
  kit.Pill(canvas, "btnJugar", kit.T("Online.Jugar"), ui::kPillPrimary, ui::At(ui::kBottom, {840, 170}, {0, 330}),
           ui::Calls(menu, &MenuOnlineManager::Jugar));
  kit.Pill(canvas, "btnVolver", kit.T("Online.Volver"), ui::kPillSecondary, ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, 150}),
           ui::Calls(menu, &MenuOnlineManager::Volver));
  // No ticket left: the ticket screen.
  ui::PanelScreen tickets = kit.Screen(canvas, "MenuTickets", 700);
  kit.Label(*tickets.panel, "txtTitulo", kit.T("Tickets.Titulo"), ui::kTitleOnPanel, ui::At(ui::kTop, {840, 120}, {0, -ui::kMargin}));
  kit.Label(*tickets.panel, "txtTexto", kit.T("Tickets.SinTickets"), ui::kBodyOnPanel, ui::At(ui::kCentre, {840, 200}));
  kit.Pill(*tickets.panel, "btnCerrar", kit.T("Tickets.Cerrar"), ui::kPillSecondary,
           ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(menu, &MenuOnlineManager::CerrarTickets));
  menu->MenuTickets = tickets.root;
}

void BuildJuegoOnline(Engine& engine) {
  const GameSceneFrame frame = BuildGameSceneFrame(engine);
  Transform& root = *frame.canvas;
  const ui::Kit kit = ScreenKit(engine);
  auto* lm = engine.CreateObject("LevelManagerVsOnline")->AddComponent<LevelManagerVsOnline>();
  // The keyboard on the board, as in the other games: it turns cards only on the player's turn.
  engine.CreateObject(EnfoqueTablero::kObjectName)->AddComponent<EnfoqueTablero>();
  const ui::DuoHeaderLayout header = ui::BuildDuoHeader(kit, *frame.header);
  WireDuoHeader(engine, *lm, header);
  // The header's left button leaves the match (with a question first).
  header.btnPausa->onClick.Subscribe(ui::Calls(lm, &LevelManagerVsOnline::LeaveMatch));

  BoardArea area = AddBoardArea(engine, root);
  lm->AreaTablero = area.area;
  lm->ContenedorTablero = area.container;

  // Countdown over the board.
  Image* countdown = kit.Box(area.area->transform(), "ContadorPanel", ui::Fill(), ui::kDim, 48);
  Transform& c = countdown->transform();
  lm->ContadorPanel = &countdown->gameObject();
  lm->ContadorJugador1 = &kit.Label(c, "ContadorJugador1", kit.T("Online.EmpiezasTu"), {ui::kTextFigure, true, ui::kPlayerBlue},
                                    ui::At({0.5f, 0.6f}, {900, 120}))->gameObject();
  lm->ContadorJugador2 = &kit.Label(c, "ContadorJugador2", kit.T("Online.EmpiezaRival"), {ui::kTextFigure, true, ui::kPlayerRed},
                                    ui::At({0.5f, 0.6f}, {900, 120}))->gameObject();
  lm->ContadorTiempo = &kit.Label(c, "ContadorTiempo", "3", {220, true, ui::kTextOnBackground}, ui::At({0.5f, 0.4f}, {400, 300}))->gameObject();
  countdown->gameObject().SetActive(false);

  // The search screen, shown until the opponent is found.
  ui::PanelScreen search = kit.Screen(root, "MenuSearchGame", 1100);
  auto* buscar = search.root->AddComponent<MenuInicioOnLine>();
  kit.Label(*search.panel, "txtTitulo", kit.T("Online.Buscando"), ui::kTitleOnPanel, ui::At(ui::kTop, {900, 120}, {0, -ui::kMargin}));
  buscar->figuraJugador = kit.Picture(*search.panel, "FiguraJugador", RutaPersonaje(0), ui::At(ui::kCentre, {300, 300}, {-220, 60}), ui::kPlayerBlue);
  kit.Label(*search.panel, "txtVs", "VS", ui::kFigureOnPanel, ui::At(ui::kCentre, {160, 120}, {0, 60}));
  Image* rival = kit.Picture(*search.panel, "FiguraOponente", "Sprites/Jugador2", ui::At(ui::kCentre, {300, 300}, {220, 60}), ui::kPlayerRed);
  rival->color = Color::Hex(0x263238, 0.35f);
  buscar->figuraOponente = rival;
  buscar->txtEstado = kit.Label(*search.panel, "txtEstado", "...", ui::kFigureOnPanel, ui::At(ui::kCentre, {300, 100}, {220, -150}));
  kit.Pill(*search.panel, "btnCancelar", kit.T("Online.Cancelar"), ui::kPillSecondary,
           ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(lm, &LevelManagerVsOnline::CancelQueue));
  lm->MenuSearchGame = search.root;
  buscar->SetPersonajeJugador(GlobalDataManager::Instance(engine).CodPersonajeOnline);
  lm->OponenteEncontrado.Subscribe([ref = Ref<MenuInicioOnLine>(buscar)](int codigo) {
    if (MenuInicioOnLine* b = ref.get()) b->SetPersonajeOponente(codigo);
  });

  // Waiting for a silent opponent; the connection lost; the question before leaving.
  ui::PanelScreen wait = kit.Screen(root, "WaitOpponentTurnMenu", 500);
  kit.Label(*wait.panel, "txtTexto", kit.T("Online.EsperandoRival"), ui::kFigureOnPanel, ui::At(ui::kCentre, {900, 200}));
  lm->WaitOpponentTurnMenu = wait.root;
  ui::PanelScreen error = kit.Screen(root, "ConnectionError", 600);
  kit.Label(*error.panel, "txtTexto", kit.T("Online.SinConexion"), ui::kFigureOnPanel, ui::At(ui::kTop, {900, 200}, {0, -ui::kMargin}));
  kit.Pill(*error.panel, "btnVolver", kit.T("Online.Volver"), ui::kPillPrimary, ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}),
           ui::Calls(lm, &LevelManagerVsOnline::LeaveConnectionError));
  lm->ConnectionError = error.root;
  ui::PanelScreen leave = kit.Screen(root, "LeaveMatchMenu", 600);
  kit.Label(*leave.panel, "txtTexto", kit.T("Online.Abandonar"), ui::kFigureOnPanel, ui::At(ui::kTop, {900, 200}, {0, -ui::kMargin}));
  kit.Pill(*leave.panel, "btnSi", kit.T("Online.Si"), ui::kPillPrimary, ui::At(ui::kBottom, {400, ui::kButtonHeight}, {-220, ui::kMargin}),
           ui::Calls(lm, &LevelManagerVsOnline::LeaveOK));
  kit.Pill(*leave.panel, "btnNo", kit.T("Online.No"), ui::kPillSecondary, ui::At(ui::kBottom, {400, ui::kButtonHeight}, {220, ui::kMargin}),
           ui::Calls(lm, &LevelManagerVsOnline::LeaveCancel));
  lm->LeaveMatchMenu = leave.root;

  // Results.
  ui::PanelScreen results = kit.Screen(root, "GameOverUI_Online", 1200);
  auto* over = results.root->AddComponent<UIGameOverOnLine>();
  over->ObjetoLevelManager = lm;
  over->fondo = kit.Box(*results.panel, "Fondo", ui::At(ui::kTop, {1000, 240}), ui::kPlayerBlue, 48);
  over->txtTitulo = kit.Label(*results.panel, "txtTitulo", "", {ui::kTextTitle, true, ui::kTextOnBackground}, ui::At(ui::kTop, {960, 200}, {0, -20}));
  over->figuraJugador = kit.Picture(*results.panel, "FiguraJugador", RutaPersonaje(0), ui::At(ui::kCentre, {280, 280}, {-240, 140}), ui::kPlayerBlue);
  over->figuraOponente = kit.Picture(*results.panel, "FiguraOponente", RutaPersonaje(1), ui::At(ui::kCentre, {280, 280}, {240, 140}), ui::kPlayerRed);
  over->txtPuntosJugador = kit.Label(*results.panel, "txtPuntosJugador", "0", {ui::kTextTitle, true, ui::kPlayerBlue}, ui::At(ui::kCentre, {280, 140}, {-240, -80}));
  over->txtPuntosOponente = kit.Label(*results.panel, "txtPuntosOponente", "0", {ui::kTextTitle, true, ui::kPlayerRed}, ui::At(ui::kCentre, {280, 140}, {240, -80}));
  over->txtTickets = kit.Label(*results.panel, "txtTickets", "", ui::kBodyOnPanel, ui::At(ui::kCentre, {400, 80}, {0, -200}));
  kit.Pill(*results.panel, "btnRematch", kit.T("Online.Revancha"), ui::kPillPrimary, ui::At(ui::kBottom, {900, ui::kButtonHeight}, {0, 300}),
           ui::Calls(over, &UIGameOverOnLine::Rematch));
  kit.Pill(*results.panel, "btnLobby", kit.T("Online.Volver"), ui::kPillSecondary, ui::At(ui::kBottom, {430, ui::kButtonHeight}, {-235, ui::kMargin}),
           ui::Calls(over, &UIGameOverOnLine::Volver));
  kit.Pill(*results.panel, "btnHome", kit.T("Online.Menu"), ui::kPillSecondary, ui::At(ui::kBottom, {430, ui::kButtonHeight}, {235, ui::kMargin}),
           ui::Calls(over, &UIGameOverOnLine::Home));
  lm->GameOverUI = results.root;
  lm->PartidaTerminada.Subscribe([ref = Ref<UIGameOverOnLine>(over)](ResultadoOnline r) {
    if (UIGameOverOnLine* o = ref.get()) o->Mostrar(r);
  });

  UIPauseGame* pause = BuildPauseScreen(engine, root);
  pause->ObjetoLevelManager = lm;
  lm->PausaUI = &pause->gameObject();
  lm->AudioGana = engine.resources().LoadAudio("Sounds/Gana");
  lm->AudioPierde = engine.resources().LoadAudio("Sounds/Pierde");
  lm->AudioError = engine.resources().LoadAudio("Sounds/CambioTurno");
}

}  // namespace memoria::scenes
