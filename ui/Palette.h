#pragma once
// The game's colours and reference sizes, in one place: every screen takes them from here so
// that screens built at different times look like one game. Sizes are reference-canvas pixels
// (a portrait 1080 x 1920 canvas that scales to the window).
#include "engine/Math.h"
#include "engine/Render.h"

namespace memoria::ui {

// ---------------------------------------------------------------- canvas
inline constexpr float kCanvasWidth = 1080;
inline constexpr float kCanvasHeight = 1920;
inline constexpr float kMargin = 48;        // safe margin on every side
inline constexpr float kTouchTarget = 120;  // the smallest side of anything that takes taps
inline constexpr float kButtonHeight = 120;
inline constexpr float kPillRadius = 64;
inline constexpr float kPanelWidth = 936;
inline constexpr float kPanelRadius = 48;
inline constexpr float kHeaderHeight = 200;
// Landscape game screens: the header's figures and buttons stand in a column at each side of the
// board (one player's at the left; two players one each side), the board between them.
inline constexpr float kSideColumn = 300;
inline constexpr float kBoardSideInset = kMargin + kSideColumn + 24;

// ---------------------------------------------------------------- text sizes (never below kTextSmall)
inline constexpr float kTextTitle = 96;
inline constexpr float kTextFigure = 64;
inline constexpr float kTextButton = 56;
inline constexpr float kTextBody = 44;
inline constexpr float kTextSmall = 34;

// ---------------------------------------------------------------- backgrounds
inline constexpr Color kBackgroundTop = Color::Hex(0x2D3A8C);
inline constexpr Color kBackgroundBottom = Color::Hex(0x4F6BD8);
// Game screens are a little darker behind the board so the cards stand out.
inline constexpr Color kGameBackgroundTop = Color::Hex(0x23306F);
inline constexpr Color kGameBackgroundBottom = Color::Hex(0x3B54B8);
// Behind a panel, over the dimmed board.
inline constexpr Color kDim = Color::Hex(0x000000, 0.5f);
// Over the header corner of the player who is not on turn.
inline constexpr Color kShade = Color::Hex(0x000000, 0.45f);

// ---------------------------------------------------------------- text
inline constexpr Color kTextOnBackground = Color::Hex(0xFFFFFF);
// Captions too are full white: at 80 % over the gradient's light end they fell below 4.5:1.
inline constexpr Color kCaptionOnBackground = Color::Hex(0xFFFFFF);
inline constexpr Color kTextOnPanel = Color::Hex(0x263238);

// ---------------------------------------------------------------- panels and buttons
inline constexpr Color kPanel = Color::Hex(0xFFFFFF);
inline constexpr Color kPanelLine = Color::Hex(0x263238, 0.2f);
inline constexpr Color kPrimary = Color::Hex(0x4F6BD8);
inline constexpr Color kSecondary = Color::Hex(0xECEFF1);
inline constexpr Color kIconDisc = Color::Hex(0xFFFFFF, 0.18f);
// Behind a short notice over any screen (white text on it).
inline constexpr Color kNoticeBackground = Color::Hex(0x263238, 0.92f);

// ---------------------------------------------------------------- accents (cards, switches, mode buttons)
inline constexpr Color kGreen = Color::Hex(0x43A047);
inline constexpr Color kCoral = Color::Hex(0xFF8A65);
inline constexpr Color kAmber = Color::Hex(0xFFB74D);
inline constexpr Color kCyan = Color::Hex(0x4DD0E1);
inline constexpr Color kViolet = Color::Hex(0x9575CD);

inline constexpr Color kSwitchOn = kGreen;
// The same accents deep enough to carry white text at 4.5:1 or more (mode buttons, badges).
inline constexpr Color kGreenDeep = Color::Hex(0x2E7D32);
inline constexpr Color kVioletDeep = Color::Hex(0x7E57C2);

// ---------------------------------------------------------------- cards
inline constexpr Color kCardFace = Color::Hex(0xFFFFFF);
inline constexpr Color kCardShadow = Color::Hex(0x000000, 0.25f);
inline constexpr Color kMatchedTint = Color::Hex(0xE8F5E9);
inline constexpr Color kMatchedOutline = kGreen;
inline constexpr Color kCardBacks[4] = {kCoral, kAmber, kCyan, kViolet};  // on a white rim
inline constexpr Color kNeverTurnedRing = Color::Hex(0xFFB300);

// ---------------------------------------------------------------- players (always with their number too)
// Deep enough for white text on them and for them as text on white (4.5:1 or more).
inline constexpr Color kPlayerBlue = Color::Hex(0x2569C8);
inline constexpr Color kPlayerRed = Color::Hex(0xC94040);
inline constexpr Color kPlayerColours[2] = {kPlayerBlue, kPlayerRed};

inline constexpr float kHeaderIcon = 64;  // the icon above each header figure

// ---------------------------------------------------------------- stars
inline constexpr Color kStarGold = Color::Hex(0xF2C94C);
inline constexpr Color kStarOutline = Color::Hex(0xB7791F);
inline constexpr Color kStarEmpty = Color::Hex(0xFFFFFF, 0.3f);
// The empty star drawn solid on a white panel when its picture is missing (white at 30 % vanishes).
inline constexpr Color kStarEmptyOnPanel = Color::Hex(0x263238, 0.15f);

// ---------------------------------------------------------------- screens' own tones
// A level not reached yet: a solid tile a shade off the background.
inline constexpr Color kLockedTile = Color::Hex(0x5C6BC0);
// The veil over a locked deck's tile.
inline constexpr Color kLockedVeil = Color::Hex(0x263238, 0.55f);
// Invisible, but it takes taps and drags (the gaps of a list).
inline constexpr Color kTouchOnly = Color::Hex(0xFFFFFF, 0);
// The empty part of a progress bar on a dark background.
inline constexpr Color kBarTrack = Color::Hex(0xFFFFFF, 0.25f);
// Behind a rewarded video: darker than any screen, so the video reads as its own layer.
inline constexpr Color kVideoBackdrop = Color::Hex(0x101522);

// ---------------------------------------------------------------- motion (cosmetic: never a rule's timing)
inline constexpr float kPanelEntrance = 0.2f;  // real seconds: a pause freezes game time
inline constexpr float kPanelSlide = 40;
inline constexpr float kPopIn = 0.2f;
// An end panel waits this long (real seconds) so the completing pair is seen finishing its flip
// and pop (0.2 s) and resting a moment before the panel comes in over it.
inline constexpr float kEndPanelDelay = 0.35f;

}  // namespace memoria::ui
