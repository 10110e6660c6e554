#pragma once

#include <stdexcept>

namespace store {

// A failure to put the database file in place; what() names the cause.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace store
