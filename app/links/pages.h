#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <utility>

// The pages, and the few pieces built only when first needed, by name: the
// one table of what QML opens by name. Each name stands for a QML type of
// the module, whose file the module's own type list (its qmldir) gives, so
// a page that moves to another folder changes nothing here; the test of the
// table finds a name whose type is gone. They are opened by address rather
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
    // Every name with the QML type it opens.
    static const QList<std::pair<QString, QString>> &all();
    // The module's QML types with their files, as its qmldir lists them.
    static const QHash<QString, QString> &moduleFiles();
};
