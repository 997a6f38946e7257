// Writes the desktop entry the application registers for itself, for the
// path the package installs it at, so the package ships that very entry.
//
//   write_desktop_entry <installed executable> <output folder>
//
// The file takes the name the application gives it.
#include "xdg_scheme_registration.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <installed executable> <output folder>\n", argv[0]);
        return 2;
    }
    const QString executable = QFile::decodeName(argv[1]);
    const QDir folder(QFile::decodeName(argv[2]));
    if (!QDir::isAbsolutePath(executable) || !folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "%s: needs an absolute executable path and a folder it can create\n", argv[0]);
        return 2;
    }
    const QByteArray entry = XdgSchemeRegistration::desktopEntry(executable);
    QSaveFile file(folder.filePath(XdgSchemeRegistration::desktopFileName()));
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit()) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], qPrintable(file.fileName()), qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
