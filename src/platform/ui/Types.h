#pragma once
// Values shared by the ui classes: colours, modal results, key codes, shift states, alignment.
#include <cstdint>

namespace ui {

// blue * 65536 + green * 256 + red, as the class library keeps colours; the system colours are the
// values with the top byte 0xFF.
using Color = int32_t;
constexpr Color RGB(int r, int g, int b) { return r | (g << 8) | (b << 16); }

constexpr Color clBlack = RGB(0, 0, 0);
constexpr Color clWhite = RGB(255, 255, 255);
constexpr Color clNavy = RGB(0, 0, 128);
constexpr Color clGray = RGB(128, 128, 128);
constexpr Color clSilver = RGB(192, 192, 192);
constexpr Color clYellow = RGB(255, 255, 0);
constexpr Color clWindow = static_cast<Color>(0xFF000005);
constexpr Color clWindowText = static_cast<Color>(0xFF000008);
constexpr Color clBtnFace = static_cast<Color>(0xFF00000F);
constexpr Color clGrayText = static_cast<Color>(0xFF000011);
constexpr Color cl3DLight = static_cast<Color>(0xFF000016);

// Modal results: what ShowModal returns and what a button with a modal result sets.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// Virtual key codes as the key handlers receive them.
constexpr uint16_t VK_BACK = 8;
constexpr uint16_t VK_TAB = 9;
constexpr uint16_t VK_RETURN = 13;
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_SPACE = 32;
constexpr uint16_t VK_DELETE = 46;
constexpr uint16_t VK_F1 = 112;

using ShiftState = unsigned;
constexpr ShiftState ssShift = 1;
constexpr ShiftState ssAlt = 2;
constexpr ShiftState ssCtrl = 4;
constexpr ShiftState ssLeft = 8;
constexpr ShiftState ssRight = 16;
constexpr ShiftState ssMiddle = 32;

enum class MouseButton { Left, Right, Middle };

// Where a control sits in its parent when the parent is resized.
enum class Align { None, Top, Bottom, Left, Right, Client };
using Anchors = unsigned;
constexpr Anchors akLeft = 1;
constexpr Anchors akTop = 2;
constexpr Anchors akRight = 4;
constexpr Anchors akBottom = 8;

using FontStyles = unsigned;
constexpr FontStyles fsBold = 1;
constexpr FontStyles fsItalic = 2;
constexpr FontStyles fsUnderline = 4;

enum class Cursor { Default, HandPoint };

}  // namespace ui
