#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <utility>

// The pages, and the few pieces built only when first needed, by name: the
// one place their files are named. QML opens them through this table, so a
// page that moves changes one line here, and the test of the table finds a
// name that no longer leads to a file. They are opened by address rather
// than written as components, which would compile and load each with all
// it imports before the first frame.
class Pages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The address of the page by that name; empty for a name not in the
    // table (the rail's destinations are named by their keys).
    Q_INVOKABLE static QUrl url(const QString &name);
    // Every name with its file inside the module.
    static const QList<std::pair<QString, QString>> &all();
};
