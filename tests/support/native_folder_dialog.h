#pragma once

#include <QString>

// Answers the platform's own folder picker as a person would: types the
// folder into its name field and presses its OK button. Where Qt Quick's
// FolderDialog is native (Windows), its answer cannot be given through the
// QML object's properties; elsewhere it is Qt's own dialog and the test
// sets it there.
namespace NativeFolderDialog {

// Waits up to `timeoutMs` for this process's open dialog (the one a page
// opened; its title is the QML object's to check, since Wine shows its own),
// then answers it with `folder`. False when no dialog came up.
bool answer(const QString &folder, int timeoutMs);

} // namespace NativeFolderDialog
