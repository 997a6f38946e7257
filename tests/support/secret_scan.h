#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Looks for secrets in what a program left behind: files under a folder and
// captured output. A secret is searched for as it is and in the encodings a
// careless write would give it (percent-encoded, Base64, UTF-16), so a token
// that was only escaped on its way to disk is still found.
//
// Findings name the secret by its label and never hold its value, so they can
// go into a failure message.
namespace SecretScan {

struct Secret {
    QString label; // what it is, e.g. "creator password"
    QByteArray value;
};

struct Finding {
    QString where; // a file path relative to the scanned folder, or a stream's name
    QString label;
    QString form; // "as is", "percent-encoded", ...
};

// Every form in which `secret` is searched for, with the form's name.
QList<QPair<QString, QByteArray>> forms(const QByteArray &secret);

// Each secret found in these bytes, once per secret (the first form that matched).
QList<Finding> inBytes(const QByteArray &bytes, const QList<Secret> &secrets, const QString &where);

// Each secret found in any regular file at any depth under `folder`
// (hidden ones included; links are not followed). `scanned` receives the
// relative paths of the files read.
QList<Finding> inFolder(const QString &folder, const QList<Secret> &secrets, QStringList *scanned = nullptr);

QString describe(const QList<Finding> &findings);

} // namespace SecretScan
