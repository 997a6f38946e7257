#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Finds the root page stack (the one that holds the main page and every page
// opened on top) from any item inside it, so that pages nested in the main
// page can open pages over the whole window.
class RootStack : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit RootStack(QObject *parent = nullptr);

    // The nearest page stack around `item`, or null when it is in none.
    Q_INVOKABLE static QQuickItem *of(QQuickItem *item);
};
