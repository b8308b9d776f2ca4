#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.UI.ColorPicker.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

namespace {

// What the call-out edits: an editor's colour, size and tool.
struct TToolProbe {
    QRgb Color = DefaultToolColor;
    int Size = 1;
    int Tool = gtEllipse;
    TColorPickerTarget Target()
    {
        return {[this] { return Color; }, [this](QRgb C) { Color = C; }, [this] { return Size; },
                [this](int S) { Size = S; }, [this] { return Tool; }, [this] { return Tool; }};
    }
};

class ColorPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = Create<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(FConfig.get()));
    }
    void TearDown() override { PXNConfig.clear(); }
    TTempHome FHome;
    TRef<TPixaroonConfig> FConfig;
    QWidget FHost;
    TToolProbe FProbe;
};

} // namespace

TEST_F(ColorPicker, ChoicesBecomeTheToolsStateAndTheImagePolicyCloses)
{
    TColorPickerPanel p(&FHost, TColorPickerPolicy::ImageWindow(), FProbe.Target());
    QSignalSpy closes(&p, &TColorPickerPanel::closeRequested);
    QTest::mouseClick(p.btnCPSize2, Qt::LeftButton);
    EXPECT_TRUE(closes.isEmpty()); // a size keeps the call-out open
    QTest::mouseClick(p.btnCPBlue, Qt::LeftButton);
    EXPECT_EQ(closes.size(), 1);
    EXPECT_EQ(FProbe.Color, 0xFF4A86E8u);
    EXPECT_EQ(FProbe.Size, 2);
    int size = 0, color = 0;
    FConfig->GetToolState(gtEllipse, size, color);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(color, -11893016); // stored as a signed ARGB value
    EXPECT_EQ(FConfig->GetLastColor(), -11893016);

    // The selection tool and crop keep no tool state, but the last colour still moves.
    FProbe.Tool = gtNone;
    QTest::mouseClick(p.btnCPGreen, Qt::LeftButton);
    FConfig->GetToolState(gtNone, size, color);
    EXPECT_EQ(FConfig->GetLastColor(), int(qint32(0xFF1B7100)));
    FConfig->GetToolState(gtEllipse, size, color);
    EXPECT_EQ(color, -11893016);
}

TEST_F(ColorPicker, ColoursOutsideThePaletteFollowThePolicy)
{
    FProbe.Color = 0xFF123456;
    TColorPickerPanel image(&FHost, TColorPickerPolicy::ImageWindow(), FProbe.Target());
    image.SyncColorSizeButtons();
    for (TSpeedBtn* b : {image.btnCPBlack, image.btnCPGray, image.btnCPBlue, image.btnCPGreen, image.btnCPYellow, image.btnCPRed})
        EXPECT_FALSE(b->GetIsPressed()) << b->objectName().toStdString();
    TColorPickerPanel video(&FHost, TColorPickerPolicy::VideoWindow(), FProbe.Target());
    video.SyncColorSizeButtons();
    EXPECT_TRUE(video.btnCPRed->GetIsPressed());
    EXPECT_TRUE(video.btnCPSize1->GetIsPressed());
    QSignalSpy closes(&video, &TColorPickerPanel::closeRequested);
    QTest::mouseClick(video.btnCPBlack, Qt::LeftButton);
    EXPECT_TRUE(closes.isEmpty()); // the video window keeps it open
}

TEST_F(ColorPicker, MoreColours)
{
    TColorPickerPanel p(&FHost, TColorPickerPolicy::VideoWindow(), FProbe.Target());
    const int base = p.height();
    ASSERT_EQ(MoreColors().size(), 164u);
    EXPECT_EQ(MoreColors()[0].Color, 0xFF1ABC9Cu);
    EXPECT_EQ(MoreColors()[12].Color, 0xFFF1C40Fu);
    EXPECT_EQ(MoreColors()[20].Color, 0xFFFFCCBCu);  // B1
    EXPECT_EQ(MoreColors()[163].Color, 0xFF000000u); // M12
    QTest::mouseClick(p.btnMore, Qt::LeftButton);
    EXPECT_EQ(p.MoreColorButtonCount(), 164);
    EXPECT_EQ(p.height(), base + 17 * 30);
    auto* e6 = p.findChild<TSpeedBtn*>("E6");
    ASSERT_TRUE(e6);
    QTest::mouseClick(e6, Qt::LeftButton);
    EXPECT_EQ(FProbe.Color, 0xFF0287D0u);
    EXPECT_EQ(FConfig->GetLastColor(), int(qint32(0xFF0287D0)));
    QTest::mouseClick(p.btnMore, Qt::LeftButton);
    EXPECT_EQ(p.MoreColorButtonCount(), 0);
    EXPECT_EQ(p.height(), base);
}

TEST_F(ColorPicker, PickerGlyphShowsTheColourAndALegibleMark)
{
    const QImage red = TColorPickerPanel::PickerGlyph(QSize(49, 34), 1, 0xFFD60808, gtArrow, 2, false);
    EXPECT_EQ(red.pixel(0, 0), 0xFFD60808u);
    EXPECT_EQ(red.pixel(48, 33), 0xFFD60808u);
    auto hasMark = [](const QImage& AImg, QRgb AMark) {
        for (int y = 0; y < AImg.height(); ++y)
            for (int x = 0; x < AImg.width(); ++x)
                if (AImg.pixel(x, y) == AMark)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasMark(red, 0xFFFFFFFF));
    const QImage white = TColorPickerPanel::PickerGlyph(QSize(49, 34), 1, 0xFFFFFFFF, gtTextBalloon, 9, true);
    EXPECT_TRUE(hasMark(white, 0xFF333333));
}
