#pragma once

#include <QImage>
#include <QPixmap>

// The program's own pictures, drawn here rather than shipped as files.
namespace ardenza::app {

inline constexpr QSize LogoSize{204, 75};

// The window icon: a module with its antenna and radio waves, 16 colours.
// The desktop icons are the same drawing at the theme's sizes.
QImage drawIcon(int size = 32);

// A drawing in the classic 16 colours: each pixel is either opaque or
// transparent, depending on how much of it was covered.
QImage toClassicColours(QImage image);

// The logo of the Settings frame. Its right middle is left free for the
// "- Version" label that the window lays over it.
QPixmap drawLogo();

} // namespace ardenza::app
