#pragma once

#include <stdexcept>
#include <string>

namespace db {

// A failure of the data layer; what() is the engine's own message or ours, ready to show.
class DatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace db
