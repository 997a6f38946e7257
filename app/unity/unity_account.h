#pragma once

#include "header_set.h"

#include <QString>

#include <functional>
#include <optional>

// What the workspace needs of the creator's account. Whoever starts the
// workspace hands it over (the shell gives the creator's sign-in); the
// workspace asks each time it needs an answer, so a sign-out counts at once.
// Without one, the workspace has no account: it hands off nothing and
// fetches no package.
struct UnityAccount {
    // The key the SDK receives. Nothing from a sign-out to the next sign-in;
    // a run that never signed in has an empty key.
    std::function<std::optional<QString>()> apiKey;
    // The headers the service's requests are signed with; nothing while
    // signed out.
    std::function<std::optional<HeaderSet>()> serviceHeaders;
};
