// make_bench_module OUT COUNT: writes the benchmarks' large module with COUNT resources.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "BenchModule.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make_bench_module OUT COUNT\n");
        return 2;
    }
    try {
        kestrand::test::WriteBenchModule(argv[1], std::strtoul(argv[2], nullptr, 10));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_bench_module: %s\n", error.what());
        return 1;
    }
    return 0;
}
