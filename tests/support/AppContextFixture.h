#pragma once
// A test that owns the process-wide context: a private home, the shipped language files, fresh
// settings and the three operation threads, all torn down afterwards in the program's order
// (with the form variables and the platform services the test registered).

#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"
#include "Utils.Sync.h"

#include <gtest/gtest.h>

#include <memory>

class TAppContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        TRef<IConfig> config(CreateObject<TPixaroonConfig>());
        PXNConfig.set(config);
        config->Load();
        TransferThread.set(std::make_shared<TOperationThread<TWebOperation>>());
        ServiceThread.set(std::make_shared<TOperationThread<TWebOperation>>());
        VideoThread.set(std::make_shared<TOperationThread<TOperation>>());
    }
    void TearDown() override { AppContext().TearDown(); }

    TTempHome Home;
};
