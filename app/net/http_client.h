#pragma once

#include "net/http_request.h"
#include "net/http_response.h"

#include <QCoro/QCoroTask>

#include <functional>

class QIODevice;
class QNetworkAccessManager;

// Sends requests by the request rules: no cookie jar, no cache, no
// redirects followed, no retries and no time-out of our own. Any status is
// returned as an answer; a request that gets no answer throws TransportError.
namespace HttpClient {

QNetworkAccessManager &manager();

QCoro::Task<HttpResponse> send(HttpRequest request);

// Bytes received so far and the whole size (-1 while unknown).
using Progress = std::function<void(qint64 received, qint64 total)>;

// As send(), for content too large to hold: a 200 answer's body is written
// to `sink` as it arrives and the answer comes back without it; any other
// answer comes back with its body, and `sink` gets nothing. `progress` is
// told of a 200 answer's bytes as they come. A sink that takes fewer bytes
// than given ends the download with WriteError. `sink` must outlive the
// download.
QCoro::Task<HttpResponse> download(HttpRequest request, QIODevice &sink, Progress progress = {});
// The most a download hands its sink in one write.
inline constexpr qint64 downloadPieceBytes = 256 * 1024;

} // namespace HttpClient
