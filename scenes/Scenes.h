#pragma once
// Every scene of the game, by name. Each scene's file knows which objects it holds.
namespace memoria {
class BotonHint;
class Button;
class Engine;
class MenuHint;
class Text;
class Transform;
namespace scenes {
void RegisterAll(Engine& engine);

void BuildSplash(Engine& engine);
void BuildProgresivo(Engine& engine);
void BuildJuegoMultijugador(Engine& engine);
void BuildJuegoOnline(Engine& engine);
void BuildJuegoOnlineMenu(Engine& engine);
// The hint button's badges and animations on the header's button, and the hint screen.
BotonHint* BuildHintButton(Engine& engine, Button& button, Text& countText);
MenuHint* BuildHintScreen(Engine& engine, Transform& canvas);
void BuildMenu(Engine& engine);
void BuildMenuNiveles(Engine& engine);
void BuildMDeck(Engine& engine);
void BuildMDeckMulti(Engine& engine);
void BuildMNivel(Engine& engine);
void BuildMNivelMulti(Engine& engine);
}  // namespace scenes
}  // namespace memoria
