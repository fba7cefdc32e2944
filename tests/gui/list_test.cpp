#include "gui/list.h"
#include <gtest/gtest.h>
TEST(x, y) { EXPECT_NE(CreateList(1), nullptr); }
