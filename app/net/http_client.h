#pragma once

#include "http_request.h"
#include "http_response.h"

#include <QCoro/QCoroTask>

#include <functional>

class QIODevice;
class QNetworkAccessManager;

// Sends requests by the request rules: no cookie jar, no cache, no
// redirects followed, no retries, an inactivity time-out and a bound on what
// is read of an answer, kept as each piece arrives (a length announced above
// it is refused before the body is read). Any status is returned as an
// answer; a request that gets no answer throws TransportError, one whose
// answer is larger than its bound AnswerTooLargeError.
namespace HttpClient {

QNetworkAccessManager &manager();

// Gives a manager the rules every request follows: no cookie jar, no
// redirect followed, the default inactivity time-out.
void applyRules(QNetworkAccessManager &manager);

// A manager for requests that Qt's own loaders make and read whole once they
// end (the QML engine's images), by the same rules: a redirect ends its reply
// with an error instead of being followed, and a reply that announces or
// holds more than the default bound is cut off with an error.
QNetworkAccessManager *ruledManager(QObject *parent = nullptr);

QCoro::Task<HttpResponse> send(HttpRequest request);

// Bytes received so far and the whole size (-1 while unknown).
using Progress = std::function<void(qint64 received, qint64 total)>;

// As send(), for content too large to hold: a 200 answer's body is written
// to `sink` as it arrives, never past the request's bound, and the answer
// comes back without it; any other answer comes back with its body (within
// the default bound), and `sink` gets nothing. `progress` is
// told of a 200 answer's bytes as they come. A sink that takes fewer bytes
// than given ends the download with WriteError. `sink` must outlive the
// download.
QCoro::Task<HttpResponse> download(HttpRequest request, QIODevice &sink, Progress progress = {});
// The most a download hands its sink in one write.
inline constexpr qint64 downloadPieceBytes = 256 * 1024;

} // namespace HttpClient
