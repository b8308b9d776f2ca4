// The list of tool states read from the settings: a NUL in it ends the list.

#include "Pixaroon.Classes.Config.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(ToolStateList, EndsAtANul)
{
    TTempHome home;
    TRef<TPixaroonConfig> cfg = Create<TPixaroonConfig>();
    const struct {
        QString Text;
        QStringList Items;
    } cases[] = {
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b~c"), {QStringLiteral("a")}},
        {QString(QChar(0)), {}},
        {QStringLiteral("x~") + QChar(0), {QStringLiteral("x"), QString()}},
        {QStringLiteral("\"q") + QChar(0) + QStringLiteral("r\"~s"), {QStringLiteral("q")}},
    };
    for (const auto& c : cases) {
        cfg->SetLastToolStatesStr(c.Text);
        EXPECT_EQ(cfg->GetLastToolStates(), c.Items) << c.Text.size();
    }
    // The same text through the JSON form of the settings.
    TPersistObject::FromJSONString(cfg.get(), QStringLiteral("{\"ToolStates\": \"k\\u0000l~m\"}"));
    EXPECT_EQ(cfg->GetLastToolStates(), QStringList{QStringLiteral("k")});
}
