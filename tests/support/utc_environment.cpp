#include "utc_hours.h"

// Registered before gtest_main runs the tests.
namespace {
const ::testing::Environment* const kUtc =
    ::testing::AddGlobalTestEnvironment(new valdex::test::UtcZone);
} // namespace
