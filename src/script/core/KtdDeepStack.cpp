#include "script/core/KtdDeepStack.h"

#include <cstdint>
#include <exception>
#include <limits>

#if defined(__unix__) || defined(__APPLE__)
#define KTD_DEEP_STACK 1
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KTD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KTD_ASAN 1
#endif
#endif
#ifdef KTD_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace lumi::ktddeep {

#ifdef KTD_DEEP_STACK

namespace {

// Address space only: pages are taken as the recursion reaches them and
// given back when the outermost call returns.
constexpr std::size_t kReserved = sizeof(void*) >= 8 ? std::size_t(1) << 30 : std::size_t(96) << 20;

struct DeepStack {
    char* base = nullptr; // lowest address; the first page guards it
    std::size_t size = 0;
    bool failed = false;
    bool active = false;
    ucontext_t caller{};
    ucontext_t callee{};
    const std::function<void()>* work = nullptr;
    std::exception_ptr error;
#ifdef KTD_ASAN
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
#endif
};

thread_local DeepStack deep;

bool reserve(DeepStack& s) {
    if (s.base)
        return true;
    if (s.failed)
        return false;
    void* p = mmap(nullptr, kReserved, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE
#ifdef MAP_STACK
                       | MAP_STACK
#endif
                   ,
                   -1, 0);
    if (p == MAP_FAILED) {
        s.failed = true;
        return false;
    }
    s.base = static_cast<char*>(p);
    s.size = kReserved;
    // An overflow past every check hits this page instead of other memory.
    mprotect(s.base, std::size_t(sysconf(_SC_PAGESIZE)), PROT_NONE);
    return true;
}

void entry() {
    DeepStack& s = deep;
#ifdef KTD_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &s.callerBottom, &s.callerSize);
#endif
    try {
        (*s.work)();
    } catch (...) {
        s.error = std::current_exception();
    }
#ifdef KTD_ASAN
    // This stack is left for good until the next call starts it afresh.
    __sanitizer_start_switch_fiber(nullptr, s.callerBottom, s.callerSize);
#endif
    // Returning resumes uc_link: the caller.
}

} // namespace

void run(const std::function<void()>& work) {
    DeepStack& s = deep;
    if (s.active || !reserve(s)) {
        work();
        return;
    }
    if (getcontext(&s.callee) != 0) {
        work();
        return;
    }
    s.callee.uc_stack.ss_sp = s.base;
    s.callee.uc_stack.ss_size = s.size;
    s.callee.uc_link = &s.caller;
    makecontext(&s.callee, entry, 0);
    s.work = &work;
    s.error = nullptr;
    s.active = true;
    // getcontext returns twice: now, and when `entry` has returned through
    // uc_link. (swapcontext would do the same, but the address sanitizer
    // warns about it on every program start.)
    volatile bool returned = false;
#ifdef KTD_ASAN
    void* volatile fakeStack = nullptr;
#endif
    getcontext(&s.caller);
    if (!returned) {
        returned = true;
#ifdef KTD_ASAN
        void* save = nullptr;
        __sanitizer_start_switch_fiber(&save, s.base, s.size);
        fakeStack = save;
#endif
        setcontext(&s.callee);
    }
#ifdef KTD_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    s.active = false;
    s.work = nullptr;
    // Give back what a deep run touched; the reservation stays.
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    madvise(s.base + page, s.size - page, MADV_DONTNEED);
    if (s.error) {
        std::exception_ptr error = s.error;
        s.error = nullptr;
        std::rethrow_exception(error);
    }
}

std::size_t left() {
    const DeepStack& s = deep;
    if (!s.active)
        return std::numeric_limits<std::size_t>::max();
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    // Asked before every sentence: the page size is read once.
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    if (here < s.base + page || here > s.base + s.size)
        return std::numeric_limits<std::size_t>::max();
    return std::size_t(here - (s.base + page));
}

bool active() {
    return deep.active;
}

#else

void run(const std::function<void()>& work) {
    work();
}

std::size_t left() {
    return std::numeric_limits<std::size_t>::max();
}

bool active() {
    return false;
}

#endif

} // namespace lumi::ktddeep
