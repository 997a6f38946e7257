#pragma once

#include <QString>

// Puts the file `source` in the place of `target` in one step, on the same
// volume. Whatever is at `target` is replaced as a directory entry: a link
// there is replaced itself, the file it points at is never written. False,
// with `source` left as it was, when that cannot be done; `error` then says
// why (for the debug log).
bool replaceFile(const QString &source, const QString &target, QString *error = nullptr);
