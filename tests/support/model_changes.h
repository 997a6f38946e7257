#pragma once

#include <QAbstractItemModel>
#include <QStringList>

// Every signal a view acts on, one line each, in the order they came:
// "insert 1-2", "remove 0-0", "change 3-3 [text,used]" (role names sorted),
// "move", "reset".
class ModelChanges {
public:
    explicit ModelChanges(QAbstractItemModel &model);

    QStringList lines;
};
