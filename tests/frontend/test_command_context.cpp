#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/command_context.h"

namespace {

// The records hold 64-byte aligned accumulators, and a fresh context starts
// from nothing: no nodes, no moves, no refusal.
TEST(CommandContext, IsAlignedAndZeroed) {
    CommandContext* context = create_command_context(215, 1000);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context->stack_base) % 64, 0u);
    EXPECT_EQ(context->move_buffer[999].move, 0u);
    EXPECT_EQ(context->position.node_count.load(), 0u);
    EXPECT_EQ(context->position_refusal[0], 0);
    free_command_context(context);
}

}  // namespace
