#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.UI.ColorPicker.h"
#include "Pixaroon.UI.HintManager.h"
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
    // The callbacks capture this and read the fields at each call, so a test can change the tool
    // or colour after the panel is built and the panel sees it. The probe must stay at its address
    // while the callbacks are in use.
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
    // The same 32 bits read as a signed int: 0xFF4A86E8 is 4283074280, and less 4294967296 that is
    // -11893016.
    EXPECT_EQ(color, -11893016); // stored as a signed ARGB value
    EXPECT_EQ(FConfig->GetLastColor(), -11893016);

    // The selection tool and crop keep no tool state, but the last colour still moves.
    FProbe.Tool = gtNone;
    QTest::mouseClick(p.btnCPGreen, Qt::LeftButton);
    FConfig->GetToolState(gtNone, size, color);
    EXPECT_EQ(FConfig->GetLastColor(), int(qint32(0xFF1B7100)));
    // Reads the ellipse entry again: picking green with no tool must leave its stored blue alone.
    FConfig->GetToolState(gtEllipse, size, color);
    EXPECT_EQ(color, -11893016);
}

TEST_F(ColorPicker, ColoursOutsideThePaletteFollowThePolicy)
{
    // A colour that none of the six palette buttons stands for. The image policy then marks no
    // button, while the video policy falls back to red.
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
    // Entries 20 to 163 are the 144 shades B1 to M12, twelve letters with twelve shades each,
    // after 20 leading colours.
    ASSERT_EQ(MoreColors().size(), 164u);
    EXPECT_EQ(MoreColors()[0].Color, 0xFF1ABC9Cu);
    EXPECT_EQ(MoreColors()[12].Color, 0xFFF1C40Fu);
    EXPECT_EQ(MoreColors()[20].Color, 0xFFFFCCBCu);  // B1
    EXPECT_EQ(MoreColors()[163].Color, 0xFF000000u); // M12
    QTest::mouseClick(p.btnMore, Qt::LeftButton);
    EXPECT_EQ(p.MoreColorButtonCount(), 164);
    // Opening the extra colours makes the panel 17 * 30 = 510 taller. The second click on the same
    // button must remove the buttons and restore the exact height.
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
    // Looks for one pixel of exactly the mark's colour. Blended edge pixels don't count, so the
    // mark needs at least one solid spot.
    auto hasMark = [](const QImage& AImg, QRgb AMark) {
        for (int y = 0; y < AImg.height(); ++y)
            for (int x = 0; x < AImg.width(); ++x)
                if (AImg.pixel(x, y) == AMark)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasMark(red, 0xFFFFFFFF));
    const QImage white = TColorPickerPanel::PickerGlyph(QSize(49, 34), 1, 0xFFFFFFFF, gtTextBalloon, 9, true);
    // A white mark would vanish on a white fill, so a dark grey one is expected here.
    EXPECT_TRUE(hasMark(white, 0xFF333333));
}

TEST_F(ColorPicker, TheCurrentColourAndSizeShowPressed)
{
    FProbe.Color = 0xFF000000;
    FProbe.Size = 2;
    TColorPickerPanel p(&FHost, TColorPickerPolicy::ImageWindow(), FProbe.Target());
    p.SyncColorSizeButtons();
    p.UpdateColorGlyphs();
    const QImage img = p.grab().toImage();
    // A pixel of a button's background, above its glyph.
    auto back = [&img](const QWidget* B) { return img.pixel(QPoint(B->x() + B->width() / 2, B->y() + 2) * img.devicePixelRatio()); };
    // Takes the largest difference over the three channels, so a change in one channel is enough.
    // A gap of 23 still counts as equal, 24 as distinct.
    auto distinct = [](QRgb A, QRgb B) {
        return std::max({std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)), std::abs(qBlue(A) - qBlue(B))}) >= 24;
    };
    EXPECT_TRUE(distinct(back(p.btnCPBlack), back(p.btnCPGray))) << "the current colour is not marked";
    EXPECT_TRUE(distinct(back(p.btnCPSize2), back(p.btnCPSize1))) << "the current size is not marked";
    EXPECT_FALSE(distinct(back(p.btnCPGray), back(p.btnCPRed)));
}

TEST_F(ColorPicker, NoHintCoversTheOpenPicker)
{
    FHost.resize(400, 300);
    THintManager hints(&FHost);
    hints.SetDelays(1, 5000);
    auto* opener = new QWidget(&FHost);
    opener->setGeometry(100, 10, 50, 30);
    hints.Add(opener, QStringLiteral("Color and size picker"));
    auto* far = new QWidget(&FHost);
    far->setGeometry(330, 250, 50, 30);
    hints.Add(far, QStringLiteral("Far away"));
    auto* p = new TColorPickerPanel(&FHost, TColorPickerPolicy::ImageWindow(), FProbe.Target());
    // Puts the panel's top at y = 40, right where the opener ends (10 + 30), and well away from
    // the far widget.
    p->move(60, 40);
    FHost.show();
    p->show();
    // The opener's hint comes due while the picker is open: it stays hidden.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(opener, &enter);
    // Waiting for the phase change matters: checked at once, the hint would be hidden merely
    // because its delay had not run out.
    QTRY_COMPARE_WITH_TIMEOUT(hints.GetPhase(), 1, 5000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(hints.GetHintPanel()->isVisible());
    // A hint elsewhere still shows, and the opener's shows again once the picker is closed.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(opener, &leave);
    QCoreApplication::sendEvent(far, &enter);
    QTRY_VERIFY_WITH_TIMEOUT(hints.GetHintPanel()->isVisible(), 5000);
    QCoreApplication::sendEvent(far, &leave);
    p->hide();
    QCoreApplication::sendEvent(opener, &enter);
    QTRY_VERIFY_WITH_TIMEOUT(hints.GetHintPanel()->isVisible(), 5000);
}
