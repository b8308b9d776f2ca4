/*
 * Queues the version check on the service thread, unless the caller asked for the daily limit and
 * the last check is too recent.
 */
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.WebOperations.h"

#include <memory>

void TPixaroonEngine::CheckUpdates(bool AShowTip, bool ACheckTime)
{
    if (ACheckTime) {
        const TRef<IConfig> config = Config();
        if (!config || !config->GetAutoCheckUpdates())
            return;
        // LastCheckUpdate is a day count; a clock set back counts as due.
        const double since = Now() - config->GetLastCheckUpdate();
        // The unit is days: a check half a day old returns here, one exactly a day old goes on.
        if (since >= 0 && since < 1.0)
            return;
    }
    if (!ServiceThread)
        return;
    auto op = std::make_unique<TCheckUpdateOperation>(AShowTip);
    AssignOperationEvents(op.get());
    ServiceThread->SendCommand(op.release());
}
