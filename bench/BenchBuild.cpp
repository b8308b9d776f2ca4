// Linked into every benchmark: says which build is measured and refuses to run in one that users
// do not get (unoptimised or with sanitizers), whose figures would mislead.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const bool gChecked = [] {
    const char* flags = PXN_BUILD_FLAGS;
    std::fprintf(stderr, "build: %s (%s)%s\n", PXN_BUILD_TYPE, flags, PXN_SANITIZED ? " with sanitizers" : "");
#ifdef __OPTIMIZE__
    const bool optimised = std::strstr(flags, "-O3") != nullptr;
#else
    const bool optimised = false;
#endif
    if (!optimised || PXN_SANITIZED) {
        std::fprintf(stderr, "refusing to measure this build: configure with -DCMAKE_BUILD_TYPE=Release and no "
                             "sanitizers, as scripts/run.sh builds the program\n");
        std::exit(2);
    }
    return true;
}();

} // namespace
