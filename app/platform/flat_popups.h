#pragma once

class QQuickWindow;

// Qt's Material style lifts dialogs, menus and drop-down lists with a shader
// effect set on their background's layer. The software renderer (which the
// window uses where OpenGL is only a software rasterizer) cannot draw shader
// effects, so such a background is not drawn at all: a file picker's entries
// float over the page. Under that renderer, every popup shown in the window
// has such effects taken off its own and its controls' backgrounds, which
// then draw flat. Does nothing under any other renderer.
namespace FlatPopups {

void install(QQuickWindow &window);

} // namespace FlatPopups
