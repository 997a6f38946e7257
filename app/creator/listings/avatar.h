#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include <nlohmann/json.hpp>

// An avatar listing of the service.
class Avatar {
public:
    using Json = nlohmann::ordered_json;

    // The public discovery entries, in the service's order or shuffled when
    // random. A failed status gives an empty list; an answer that is not an
    // array of objects throws KindError.
    static QCoro::Task<QList<Json>> discover(bool random);
};
