// The one error the database layer throws, below both the connection and the
// translation of its statements.
#pragma once

#include <stdexcept>

namespace docketeer::database {

/// A failed database step, with the engine's or the translation's text.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace docketeer::database
