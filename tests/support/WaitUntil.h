// A wait on the event loop whose time-out fails the GoogleTest test that asked for it.
#pragma once

#include <gtest/gtest.h>

#include <functional>

/// Spins the event loop (deferred deletes included) until `condition` holds or `limitMs` have passed.
/// Use as ASSERT_TRUE(waitUntil(...)) or EXPECT_TRUE(...); a failure names `awaited` and the time waited.
::testing::AssertionResult waitUntil(const std::function<bool()>& condition, const char* awaited,
                                     int limitMs = 20000);
