/*
 * Forks a child, runs a callback in it and turns the wait status into an exit code or a signal
 * number. When root rights must go, they are dropped inside the child, so the test process keeps
 * its own.
 */
#include "ChildProcess.h"

#ifndef _WIN32

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kestrand::test {

ChildEnd RunInChild(const std::function<int()>& body) {
    // Output still buffered at the fork would be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return ChildEnd{-1, 0};
    if (child == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // A handled signal can interrupt the wait, which is then repeated.
        if (errno != EINTR) return ChildEnd{-1, 0};
    }
    if (WIFSIGNALED(status)) return ChildEnd{-1, WTERMSIG(status)};
    return ChildEnd{WEXITSTATUS(status), 0};
}

std::optional<PlainUser> UnprivilegedUser() {
    const passwd* user = ::getpwnam("nobody");
    // An entry with uid 0 would drop nothing, so it counts as missing.
    if (user == nullptr || user->pw_uid == 0) return std::nullopt;
    return PlainUser{user->pw_uid, user->pw_gid};
}

bool RunningAsRoot() { return ::geteuid() == 0; }

std::optional<ChildEnd> RunWithoutRootRights(const std::function<int()>& body) {
    if (!RunningAsRoot()) return RunInChild(body);
    const std::optional<PlainUser> user = UnprivilegedUser();
    if (!user) return std::nullopt;
    return RunInChild([&] {
        // Groups first: afterwards the right to change them is gone.
        if (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0) return 124;
        if (::geteuid() == 0) return 124;
        return body();
    });
}

}  // namespace kestrand::test

#endif
