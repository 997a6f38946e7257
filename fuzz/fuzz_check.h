#pragma once

#include "user_error.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <utility>

// A broken property ends the run with a short message; libFuzzer keeps the
// input that broke it.
[[noreturn]] inline void fuzzFail(const char *what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline void fuzzCheck(bool holds, const char *what)
{
    if (!holds)
        fuzzFail(what);
}

// Runs a reader of outside data. Our own errors are its answer to bad input;
// anything else escaping (a library's exception, a standard one) would reach
// a page as an unexpected failure, so it ends the run. True when the reader
// returned.
template<typename Read> bool onlyOurErrors(const char *reader, Read &&read)
{
    try {
        std::forward<Read>(read)();
        return true;
    } catch (const UserError &) {
        return false;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s let %s escape: %s\n", reader, typeid(error).name(), error.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "%s let an unknown exception escape\n", reader);
        std::abort();
    }
}
