#pragma once
// The pictures of the splash and the main window (BMP bytes).
#include <string_view>

namespace pictures {

extern const std::string_view SplashFlask;
// The splash's corners: pure yellow outside the rounded corner, which the window shows through.
extern const std::string_view CornerTopLeft;
extern const std::string_view CornerBottomLeft;
extern const std::string_view CornerTopRight;
extern const std::string_view CornerBottomRight;
// The window's own icon, also shown in the notification area.
extern const std::string_view Velmor16;
// The main window's button pictures; the bottom-left pixel colour is transparent.
extern const std::string_view GlyphEntry;
extern const std::string_view GlyphSearch;
extern const std::string_view GlyphReport;
extern const std::string_view GlyphPlan;
extern const std::string_view GlyphSettings;
extern const std::string_view GlyphTables;
extern const std::string_view GlyphTray;
extern const std::string_view GlyphRelogin;
extern const std::string_view GlyphExit;

}  // namespace pictures
