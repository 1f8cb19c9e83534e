#pragma once

#include <QSize>

namespace Launcher {

// Reserved example names: a launcher nobody configured fails with a network error
// instead of sending a password to somebody else's host.
inline constexpr char defaultPortalBaseUrl[] = "https://portal.plimo.example/";
inline constexpr char portalHomePage[] = "http://portal.plimo.example/";

// The game window, the game page's game area and every launch record share this size.
inline constexpr QSize gameAreaSize(1260, 760);

} // namespace Launcher
