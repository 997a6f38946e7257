#include "root_stack.h"

#include <QQuickItem>

RootStack::RootStack(QObject *parent)
    : QObject(parent)
{
}

QQuickItem *RootStack::of(QQuickItem *item)
{
    for (QQuickItem *at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
        // The stack type is private to Qt; its class name is stable.
        if (at->inherits("QQuickStackView"))
            return at;
    }
    return nullptr;
}
