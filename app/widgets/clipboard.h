#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The system clipboard for QML, which has no clipboard of its own.
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Clipboard(QObject *parent = nullptr);

    // Puts plain text on the clipboard; done when this returns.
    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE QString text() const;
};
