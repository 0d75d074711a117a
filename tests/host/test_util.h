#pragma once

#include <gtest/gtest.h>

#include "system/text.h"

// Compares texts as UTF-8 so that a failure prints readable strings.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(::fl::ToUtf8(actual), ::fl::ToUtf8(expected))
#define ASSERT_TEXT(actual, expected) ASSERT_EQ(::fl::ToUtf8(actual), ::fl::ToUtf8(expected))
