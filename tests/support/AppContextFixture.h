#pragma once
// A test that owns the process-wide context: a private home, the shipped language files and
// fresh settings, all torn down afterwards in the program's order.

#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"
#include "Utils.Sync.h"

#include <gtest/gtest.h>

class TAppContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        TRef<IConfig> config(CreateObject<TPixaroonConfig>());
        PXNConfig.set(config);
        config->Load();
    }
    void TearDown() override { AppContext().TearDown(); }

    TTempHome Home;
};
