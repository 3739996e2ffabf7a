#pragma once
// A large stack for the interpreter. Scripts nest procedures, blocks and
// values as deeply as they like, and the interpreter follows them by
// recursion; on the thread's own stack (8 MiB, less in a sanitizer build)
// that ends in a crash long before a script is unreasonable. The engine's
// entry points therefore run on a stack of their own, reserved large and
// touched only as deep as a run goes, on the same thread, so window events
// and the host's callbacks still arrive where they always do.

#include <cstddef>
#include <functional>

namespace lumi::ktddeep {

// Runs `work` on the calling thread's deep stack, or directly when the
// caller is already on it. An exception thrown by `work` reaches the caller.
void run(const std::function<void()>& work);

// Bytes left below the current frame on the deep stack; a very large
// number when the caller is not on one (the platform has no way to switch
// stacks, or the reservation failed).
std::size_t left();

// Whether the caller runs on the deep stack.
bool active();

} // namespace lumi::ktddeep
