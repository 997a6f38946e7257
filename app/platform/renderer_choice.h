#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

// Which scene graph renderer the window uses. On a machine whose OpenGL is a
// software rasterizer (virtual machines, remote desktops, old laptops
// without a driver), the OpenGL renderer redraws the whole window on the
// processor for every frame of the smallest animation; Qt Quick's software
// renderer repaints only what changed. So the window uses the software
// renderer there and OpenGL elsewhere.
//
// Finding out what the OpenGL is means creating a context, which loads the
// driver and costs a tenth of a second: that is done in a child process of
// this executable, whose answer is kept in the cache folder for the next
// start. A start with no answer kept asks the child before the window is
// made; later starts use the kept answer and ask again in the background.
namespace RendererChoice {

enum class Kind { Unknown, Hardware, Software };

// A renderer name as OpenGL gives it (GL_RENDERER) is a software rasterizer.
Kind classify(QByteArrayView glRenderer);

// The child's job: the OpenGL renderer's name on this display, or empty
// when no context can be made. Needs the application object.
QString probeOpenGl();

// The variable that makes the executable run the probe and print its answer.
inline constexpr char probeVariable[] = "VESK_PROBE_RENDERER";

// The file the answer is kept in.
QString cachePath();

// Before the first window: sets the software renderer when the kept (or
// just probed) answer says the OpenGL is a software one. A renderer chosen
// by the user (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone. Returns the
// kind used for the choice.
Kind applyBeforeWindow(const QString &probeProgram);

// Asks the child again without waiting and keeps the answer for the next
// start; `done` (optional) gets the kind found.
void refreshInBackground(const QString &probeProgram, std::function<void(Kind)> done = {});

} // namespace RendererChoice
