#pragma once

#include "net/http_request.h"
#include "net/http_response.h"

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

// Sends requests by the request rules: no cookie jar, no cache, no
// redirects followed, no retries and no time-out of our own. Any status is
// returned as an answer; a request that gets no answer throws TransportError.
namespace HttpClient {

QNetworkAccessManager &manager();

QCoro::Task<HttpResponse> send(HttpRequest request);

} // namespace HttpClient
