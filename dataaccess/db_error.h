#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// A failure reported by the database or its driver: bad SQL, a refused statement, a lost
// connection, a column the result does not have. The data access layer throws it and never
// catches it itself; callers that must go on catch it where they can answer the failure.
class DBError : public std::runtime_error {
  public:
    // `message` is the driver's text (it never holds a password); `sqlState` the five-character
    // SQLSTATE ("42P01", "HY000", ...) and `nativeCode` the engine's own error number, 0 when the
    // error did not come from the driver.
    DBError(const std::string& message, std::string sqlState, long nativeCode)
        : std::runtime_error(message), sqlState_(std::move(sqlState)), nativeCode_(nativeCode) {}

    const std::string& sqlState() const { return sqlState_; }
    long nativeCode() const { return nativeCode_; }

  private:
    std::string sqlState_;
    long nativeCode_;
};
