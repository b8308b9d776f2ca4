/*
 * Keeps one mutex-guarded start time for the process: noting a start overwrites it, and a query
 * measures its age on the steady clock, clearing it once taken or expired.
 */
#include "Pixaroon.Logic.SocialSignIn.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto PendingFor = std::chrono::minutes(10);
std::mutex GLock;
std::optional<TClock::time_point> GStarted;

} // namespace

void NoteSocialSignInStarted()
{
    std::lock_guard<std::mutex> g(GLock);
    GStarted = TClock::now();
}

bool SocialSignInPending(bool ATake)
{
    std::lock_guard<std::mutex> g(GLock);
    const bool pending = GStarted && TClock::now() - *GStarted <= PendingFor;
    if (ATake || !pending)
        GStarted.reset();
    return pending;
}
