/*
 * Creates and frees a context with its ply records and move buffer; a failed allocation is undone
 * by the same release function, so the caller gets a complete context or null.
 */
#include "frontend/command_context.h"

#include <cstdint>
#include <cstdlib>
#include <new>

CommandContext* create_command_context(int records, int moves) {
    void* memory = std::calloc(1, sizeof(CommandContext));
    if (memory == nullptr) return nullptr;
    CommandContext* context = new (memory) CommandContext();
    context->stack_allocation = std::calloc(1, sizeof(PlyRecord) * records + 63);
    context->move_buffer = static_cast<ScoredMove*>(std::calloc(moves, sizeof(ScoredMove)));
    if (context->stack_allocation == nullptr || context->move_buffer == nullptr) {
        free_command_context(context);
        return nullptr;
    }
    // Rounds up to a multiple of 64 within the 63 spare bytes, so address 80 becomes 128; free
    // needs the unrounded pointer.
    context->stack_base = reinterpret_cast<PlyRecord*>(
        (reinterpret_cast<std::uintptr_t>(context->stack_allocation) + 63) & ~std::uintptr_t(63));
    return context;
}

void free_command_context(CommandContext* context) {
    if (context == nullptr) return;
    std::free(context->stack_allocation);
    std::free(context->move_buffer);
    context->~CommandContext();
    std::free(context);
}
