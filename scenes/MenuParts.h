#pragma once
// Pieces the menu scenes share: the backdrop, the screen title, the home button, the
// no-connection panel and the online invitation, and the language panel's entries.
#include <functional>
#include <string>

#include "ui/Kit.h"

namespace memoria {
class Button;
class Engine;
class Text;
class GameObject;
class MenuNoInternet;
class Transform;
class UIOnLineInvitation;
namespace scenes {

// A label, or a pill's label, that shows a text key in the current language, again after every
// language change.
Text* KeyLabel(const ui::Kit& kit, Transform& parent, const std::string& name, const std::string& key,
               const ui::TextStyle& style, const ui::Spot& spot);
Button* KeyPill(const ui::Kit& kit, Transform& parent, const std::string& name, const std::string& key,
                ui::PillColours colours, const ui::Spot& spot, std::function<void()> action = {});
void Localize(GameObject& textObject, const std::string& key, bool upperCase = false);

// The camera, the canvas and the gradient behind it (reaching into the letterbox bars).
Transform& BuildMenuFrame(Engine& engine, const ui::Kit& kit, bool followsWindow = false);
// The screen's title at the top of the safe area.
Text* MenuTitle(const ui::Kit& kit, Transform& canvas, const std::string& key);
// "No_Internet_Master": waits for the network and retries the pending deck downloads.
MenuNoInternet* BuildNoInternet(const ui::Kit& kit, Transform& canvas);
// "PopUp_Online_Invitation".
UIOnLineInvitation* BuildOnlineInvitation(const ui::Kit& kit, Transform& canvas);

}  // namespace scenes
}  // namespace memoria
