// Running part of a test in a child process (POSIX): to see what a signal or a kill does to a
// write in progress, or to run with the rights of an ordinary user when the tests run as root,
// where permissions bind nobody.
#pragma once

#ifndef _WIN32

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kestrand::test {

// How a child ended: its exit code, or the signal that ended it.
struct ChildEnd {
    int exitCode = -1;
    int signal = 0;
};

// Runs `body` in a forked child; its return value is the exit code (an exception: 125).
ChildEnd RunInChild(const std::function<int()>& body);

// The user a root test drops its rights to ("nobody"); none when there is no such user.
struct PlainUser {
    uid_t uid;
    gid_t gid;
};
std::optional<PlainUser> UnprivilegedUser();

bool RunningAsRoot();

// Runs `body` in a child with the rights of UnprivilegedUser() when the test runs as root, and in
// a child as it is otherwise. None when the test runs as root and no such user exists: the
// caller then skips, saying why.
std::optional<ChildEnd> RunWithoutRootRights(const std::function<int()>& body);

}  // namespace kestrand::test

#endif
