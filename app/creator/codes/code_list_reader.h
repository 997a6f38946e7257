#pragma once

#include "code.h"

#include <QByteArray>
#include <QList>

// Reads the service's list of listings with their codes as
// AvatarCodeList::fromJsonList reads the parsed answer: the same records,
// the same strict rules, the same errors in the same words. A listing may
// hold a hundred thousand codes, so the text is not first built into a
// document of every value: a fast parser reads it into the records directly.
// Text that parser refuses goes to the general one, so a malformed answer
// fails exactly as every other answer does.
//
// Safe to call from any thread; calls run one at a time. The fast parser's
// buffers are kept for the next list after a small one only: a large list
// leaves nothing behind once its records are made.
namespace CodeListReader {

// `json` is the text HttpResponse::jsonText() gives.
QList<AvatarCodeList> read(const QByteArray &json);

} // namespace CodeListReader
