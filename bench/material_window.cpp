#include "first_frame_exit.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QUrl>

// The floor of a Qt Quick Controls application: a window in the Material
// style with a text field, a label and a button, and nothing of ours.
int main(int argc, char *argv[])
{
    StartupTimeline::mark("main");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    StartupTimeline::mark("application");
    QQuickView view;
    view.create();
    StartupTimeline::mark("window-created");
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                      "Pane {\n"
                      "  Column {\n"
                      "    anchors.centerIn: parent; spacing: 16\n"
                      "    TextField { placeholderText: \"Name\" }\n"
                      "    Label { text: \"A label\" }\n"
                      "    Button { text: \"A button\" }\n"
                      "  }\n"
                      "}",
        QUrl());
    view.setContent(QUrl(), &component, component.create());
    StartupTimeline::mark("root-built");
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    view.setTitle(QStringLiteral("floor"));
    exitAfterFirstFrameIfAsked(view);
    view.show();
    return app.exec();
}
