#pragma once

#include <sqlite3.h>

#include <exception>
#include <new>

namespace db {

// Runs the body of a function that the engine calls back, so that no exception ever unwinds
// through the engine's C frames: a failure becomes the statement's error, with its own message.
template <typename Body>
void reportingToEngine(sqlite3_context* context, Body&& body) noexcept {
    try {
        body();
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& failure) {
        sqlite3_result_error(context, failure.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "unknown failure in a function of the program", -1);
    }
}

}  // namespace db
