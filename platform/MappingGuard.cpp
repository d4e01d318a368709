#include "MappingGuard.h"

#ifndef _WIN32

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

#include "Errors.h"

namespace kestrand {

namespace {

// The guarded mappings, read by the SIGBUS handler: a range is set before it is marked in use and
// unmarked before it is cleared, so the handler never sees half of one.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};  // 0: free
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
    const std::string* path = nullptr;  // the guard's, for RequireNoMappingLost (under g_registry)
};
constexpr std::size_t kSlots = 64;
std::array<Slot, kSlots> g_slots;
std::mutex g_registry;
std::size_t g_guards = 0;  // live guards; the handler is installed while there are any
struct sigaction g_previous;
std::uintptr_t g_pageSize = 0;
std::atomic<std::uint64_t> g_losses{0};

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
        const std::uintptr_t begin = slot.begin.load();
        const std::uintptr_t end = slot.end.load();
        if (begin == 0 || at < begin || at >= end) continue;
        // The file ends before this page now: the page and the rest of the mapping become zeros,
        // and the access that faulted runs again on them.
        const std::uintptr_t page = at / g_pageSize * g_pageSize;
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) != MAP_FAILED) {
            slot.lost.store(true);
            g_losses.fetch_add(1);
            return;
        }
        break;
    }
    // Not a guarded page: what the signal did before. A default action runs when the access
    // faults again on return.
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
    } else {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGBUS, &fallback, nullptr);
    }
}

}  // namespace

MappingGuard::MappingGuard(std::span<const std::uint8_t> mapping, std::string path) : path_(std::move(path)) {
    const std::lock_guard<std::mutex> held(g_registry);
    slot_ = 0;
    while (slot_ < kSlots && g_slots[slot_].begin.load() != 0) ++slot_;
    if (slot_ == kSlots) throw Error("Cannot read " + path_ + ": too many files are open at once");
    if (g_guards++ == 0) {
        g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    }
    Slot& slot = g_slots[slot_];
    slot.path = &path_;
    slot.lost.store(false);
    slot.end.store(reinterpret_cast<std::uintptr_t>(mapping.data()) + mapping.size());
    slot.begin.store(reinterpret_cast<std::uintptr_t>(mapping.data()));
}

MappingGuard::~MappingGuard() {
    const std::lock_guard<std::mutex> held(g_registry);
    Slot& slot = g_slots[slot_];
    slot.begin.store(0);
    slot.end.store(0);
    slot.path = nullptr;
    if (--g_guards == 0) ::sigaction(SIGBUS, &g_previous, nullptr);
}

bool MappingGuard::Lost() const noexcept { return g_slots[slot_].lost.load(); }

std::uint64_t MappingLossCount() noexcept { return g_losses.load(); }

void RequireNoMappingLost(const std::string& writing) {
    const std::lock_guard<std::mutex> held(g_registry);
    for (const Slot& slot : g_slots) {
        if (slot.begin.load() != 0 && slot.lost.load()) {
            throw Error("Cannot write " + writing + ": another program has shortened " + *slot.path +
                        " while it was read; nothing was written");
        }
    }
}

}  // namespace kestrand

#endif
