#include "first_frame_exit.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

// A Qt Quick window with one rectangle and one text: what the toolkit costs
// before any application code runs.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData(
        "import QtQuick\nRectangle { color: \"white\"; Text { anchors.centerIn: parent; text: \"minimal\" } }", QUrl());
    view.setContent(QUrl(), &component, component.create());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::white);
    view.resize(1280, 720);
    view.setTitle(QStringLiteral("minimal"));
    exitAfterFirstFrameIfAsked(view);
    view.show();
    return app.exec();
}
