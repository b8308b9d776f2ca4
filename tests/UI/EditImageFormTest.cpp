/*
 * Works the picture editor window with real mouse and key events and checks its tools, sending,
 * saving, printing, pasting and closing. SetUp places the config, localizer, engine and dialog
 * service in the program's globals before Make creates a form, and TearDown deletes the form
 * before it takes them away. TRecordingEngine keeps what Send hands over, TDialogAnswers replies
 * to questions at once, and TTestInput supplies the pointer position that goes with each mouse
 * event. Static hooks on the form replace the save, open and print dialogs and the work area. Many
 * tests turn on CloseQuestionDue: an edit arms it, and a copy, save or print that succeeds disarms
 * it.
 */
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.UI.ColorPicker.h"
#include "Pixaroon.UI.EditImageForm.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SaveFailures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An engine that keeps the upload requests it is given.
class TRecordingEngine : public TInterfacedObjectADC, public IPixaroon {
public:
    // Holding references keeps the requests readable after the window that made them has closed.
    std::vector<TRef<IUploadFile>> Images;
    TRef<IConfig> GetConfig() override { return PXNConfig.get(); }
    QObject* GetStyleBook() override { return nullptr; }
    TRef<IUploadHistory> GetHistory() override { return nullptr; }
    QString SaveBitmap(const QImage&, int) override { return QString(); }
    void ExtractHistoryIcons() override {}
    void LoadConfig() override {}
    // Sending is never stopped by a login here. The signed-in state that decides about the
    // watermark is set in the config instead.
    bool CheckLoggedIn(bool, QWidget*) override { return true; }
    void DownloadFFMpeg() override {}
    void PublishD3D() override {}
    void PublishScreen() override {}
    void PublishEmptyScreen() override {}
    void PublishScreenImmediately() override {}
    void PublishVideo() override {}
    void PublishWindow() override {}
    void PublishWindow(quint64) override {}
    void PublishClipboard() override {}
    void PublishClipboardImmediately() override {}
    void PublishURL() override {}
    void PublishURL(const QString&) override {}
    void PublishText() override {}
    void PublishImageFile() override {}
    void PublishImageFile(const QString&) override {}
    void PublishImageFromWeb(const QString&) override {}
    void PublishFiles() override {}
    void PublishFiles(const QString&) override {}
    void UploadFiles(const TRef<IUploadFile>&) override {}
    void UploadFile(const TRef<IUploadFile>&) override {}
    void UploadImage(const TRef<IUploadFile>& A) override { Images.push_back(A); }
    void UploadVideo(const TRef<IUploadFile>&, int, const TRef<IVideo>&) override {}
    void UploadVideo(const TRef<IUploadFile>&, int, int) override {}
    void CheckUpdates(bool, bool) override {}
    void AnonymAlert(QWidget*) override {}
    QString GetTempFileName(const QString&, const QString&) override { return QString(); }
};

// Answers the boxes without a modal loop.
struct TDialogAnswers : IPXNDialogService {
    // Kept apart so that a test can tell the editor's own message from one sent through ShowError,
    // and notice a failure told twice.
    QStringList Messages, Errors;
    void ShowError(const QString& AText) override { Errors << AText; }
    int Confirms = 0;
    // False means No: the window stays open and the question can be asked again.
    bool Answer = false;
    void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override { Messages << AText; }
    bool Confirm(const QString&, const QString&, const QString&, QWidget*) override
    {
        ++Confirms;
        return Answer;
    }
};

// The pointer and modifiers the editor reads at each step.
struct TTestInput : TInputState {
    // In screen coordinates; DrawArrow updates it before each event it sends.
    QPoint Pos;
    Qt::KeyboardModifiers Mods;
    Qt::KeyboardModifiers Modifiers() const override { return Mods; }
    QPoint MouseScreenPos() const override { return Pos; }
};

QImage Flat(int W, int H)
{
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xEE, 0xEE, 0xEE));
    return img;
}

class EditImageForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The concrete object is kept for its setters, while the program sees the same object
        // through the global IConfig.
        FConfig = Create<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(FConfig.get()));
        FConfig->Load(); // the defaults of an empty settings file
        // Set after Load, so these two values stand whatever was read. The tip is turned off
        // because it darkens the window and covers the picture.
        FConfig->SetPathTemp(FTemp.path() + "/");
        FConfig->SetShowEditImageTip(false);
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        PXNEngine.set(TRef<IPixaroon>(FEngine.get()));
        FOldDialogs = SetDialogService(&FDialogs);
        // A fixed work area makes the window's first size and place independent of the real
        // screen.
        TCustomEditForm::WorkAreaProvider = [] { return QRect(0, 0, 1440, 900); };
    }
    void TearDown() override
    {
        // The form goes first, while the services it may use are still in place. If no form is
        // left the pointer is null, and deleting null does nothing.
        delete FForm.data();
        TCustomEditForm::WorkAreaProvider = nullptr;
        // These hooks are static and some hold references to a test's local variables, so they
        // must not outlast that test.
        TEditImageForm::SaveDialog = nullptr;
        TEditImageForm::OpenDialog = nullptr;
        TEditImageForm::PrinterFactory = nullptr;
        SetDialogService(FOldDialogs);
        PXNEngine.clear();
        GLocalizer.clear();
        PXNConfig.clear();
    }
    // Returns a shown editor with a flat grey picture. The fixture owns it: the next call deletes
    // it, so a pointer from an earlier call must not be used after that. Picture and input state
    // are set before the window shows.
    TEditImageForm* Make(QSize ASize = QSize(400, 300))
    {
        delete FForm.data();
        FForm = CreateForm<TEditImageForm>();
        FForm->SetEditImage(Flat(ASize.width(), ASize.height()));
        FForm->Editor()->SetInputState(&FInput);
        FForm->show();
        return FForm.data();
    }
    // Draws an arrow with the mouse on the editor.
    void DrawArrow(TEditImageForm* F)
    {
        QTest::mouseClick(F->btnArrow, Qt::LeftButton);
        // The arrow may already be the chosen tool, in which case the first click releases the
        // button and a second is needed to press it again.
        if (!F->btnArrow->GetIsPressed())
            QTest::mouseClick(F->btnArrow, Qt::LeftButton);
        QWidget* e = F->Editor();
        const QPoint a = e->rect().center() - QPoint(60, 40), b = e->rect().center() + QPoint(60, 40);
        // The position is stored before the event goes out, so both agree when the editor handles
        // it. B is the button that changed and H the buttons held, so a move has no B and a
        // release has no H.
        auto send = [&](QEvent::Type T, QPoint P, Qt::MouseButton B, Qt::MouseButtons H) {
            FInput.Pos = e->mapToGlobal(P);
            QMouseEvent ev(T, P, e->mapToGlobal(P), B, H, Qt::NoModifier);
            QCoreApplication::sendEvent(e, &ev);
        };
        send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        // The drag covers 120 x 80 pixels in six steps, from (20, 13) after the first to exactly b
        // at the last.
        for (int i = 1; i <= 6; ++i)
            send(QEvent::MouseMove, a + (b - a) * i / 6, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    void Settle()
    {
        // Runs events until no measurement is pending, for at most ten seconds. A missing form
        // counts as unsettled; a timeout is not reported here but shows in the checks that follow.
        WaitUntil([this] { QCoreApplication::processEvents(); return FForm && FForm->PendingMeasurements() == 0; }, 10000);
    }
    TTempHome FHome;
    QTemporaryDir FTemp;
    TRef<TPixaroonConfig> FConfig;
    TRef<TRecordingEngine> FEngine = Create<TRecordingEngine>();
    TDialogAnswers FDialogs;
    TTestInput FInput;
    IPXNDialogService* FOldDialogs = nullptr;
    QPointer<TEditImageForm> FForm;
};

// Loose limits let blended edge pixels count. The tool's red, D6 08 08, passes with 214, 8 and 8,
// while the grey EE background fails on green and blue.
int RedPixels(const QImage& AImage)
{
    int n = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) {
            const QRgb p = AImage.pixel(x, y);
            n += qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    return n;
}

} // namespace

TEST_F(EditImageForm, OpensWithTheKeysOnThePicture)
{
    TEditImageForm* f = Make();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    // Paste and the tool keys work at once; the title takes the keys only when clicked.
    EXPECT_EQ(f->focusWidget(), f->Editor());
    QTest::mouseClick(f->edtCaption, Qt::LeftButton);
    EXPECT_EQ(f->focusWidget(), f->edtCaption);
}

TEST_F(EditImageForm, DefaultsAndToolStatesPerTool)
{
    TEditImageForm* f = Make();
    EXPECT_TRUE(f->btnArrow->GetIsPressed());
    EXPECT_EQ(f->Editor()->GetToolColor(), 0xFFD60808u);
    EXPECT_EQ(f->Editor()->GetToolSize(), 1);
    EXPECT_EQ(f->cmbFormat->currentText(), "Auto");

    // The call-out opens on the press, so no release is sent.
    QTest::mousePress(f->btnColorPicker, Qt::LeftButton); // the arrow keeps red, size 1
    ASSERT_TRUE(f->pnlColorPicker->isVisible());
    QTest::mouseClick(f->pnlColorPicker->btnCPRed, Qt::LeftButton);
    QTest::mouseClick(f->btnEllipse, Qt::LeftButton);
    QTest::mousePress(f->btnColorPicker, Qt::LeftButton);
    ASSERT_TRUE(f->pnlColorPicker->isVisible());
    // The size is picked first, because picking a colour closes the call-out.
    QTest::mouseClick(f->pnlColorPicker->btnCPSize2, Qt::LeftButton);
    QTest::mouseClick(f->pnlColorPicker->btnCPBlue, Qt::LeftButton);
    EXPECT_FALSE(f->pnlColorPicker->isVisible()); // a colour closes the call-out
    // The entry holds the ellipse's size, then its colour as a signed 32-bit number: 0xFF4A86E8
    // read that way is -11893016.
    EXPECT_TRUE(FConfig->GetLastToolStatesStr().contains("4=2|-11893016"));

    // Going back and forth shows that each tool keeps its own colour and size: the change made for
    // the ellipse left the arrow alone.
    QTest::mouseClick(f->btnArrow, Qt::LeftButton);
    EXPECT_EQ(f->Editor()->GetToolColor(), 0xFFD60808u);
    EXPECT_EQ(f->Editor()->GetToolSize(), 1);
    QTest::mouseClick(f->btnEllipse, Qt::LeftButton);
    EXPECT_EQ(f->Editor()->GetToolColor(), 0xFF4A86E8u);
    EXPECT_EQ(f->Editor()->GetToolSize(), 2);

    // The colour button shows for drawing tools only.
    const std::pair<TSpeedBtn*, bool> rows[] = {{f->btnCrop, false}, {f->btnBlur, false}, {f->btnMove, false},
                                                {f->btnLine, true},  {f->btnText, true},  {f->btnNumber, true}};
    for (const auto& [b, visible] : rows) {
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(f->btnColorPicker->isVisible(), visible) << b->objectName().toStdString();
    }
    // Resize mode takes the selection tool; closing it lands on Move.
    QTest::mouseClick(f->btnArrow, Qt::LeftButton);
    QTest::mouseClick(f->btnResize, Qt::LeftButton);
    EXPECT_TRUE(f->pnlResize->isVisible());
    EXPECT_EQ(f->Editor()->GetGraphic(), TGraphic::gtNone);
    QTest::mouseClick(f->btnResize, Qt::LeftButton);
    EXPECT_FALSE(f->pnlResize->isVisible());
}

TEST_F(EditImageForm, SendWritesTheComposedPictureAndKeepsOrClosesTheWindow)
{
    TEditImageForm* f = Make();
    f->cmbFormat->setCurrentIndex(1); // PNG
    DrawArrow(f);
    ASSERT_TRUE(f->Editor()->GetCanUndo());
    // Alt+Enter sends and leaves the window open; Ctrl+Enter, used further down, sends and closes
    // it.
    QTest::keyClick(f->edtCaption, Qt::Key_Return, Qt::AltModifier);
    ASSERT_EQ(FEngine->Images.size(), 1u);
    const TRef<IUploadFile> r = FEngine->Images[0];
    EXPECT_EQ(r->GetOrigName(), "clip.png");
    EXPECT_EQ(r->GetFileTypeStr(), "image/jpeg");
    EXPECT_TRUE(r->GetFilePath().startsWith(FTemp.path()));
    // Read back from disk, so the check covers the file that would be uploaded and not the
    // editor's picture in memory.
    const QImage sent(r->GetFilePath());
    EXPECT_EQ(sent.size(), QSize(400, 300));
    EXPECT_GT(RedPixels(sent), 50); // the arrow is in the picture
    EXPECT_TRUE(f->isVisible());

    f->cmbFormat->setCurrentIndex(3); // GIF
    QTest::keyClick(f->edtCaption, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(FEngine->Images.size(), 2u);
    EXPECT_EQ(FEngine->Images[1]->GetOrigName(), "clip.gif");
    EXPECT_FALSE(f->isVisible());
}

TEST_F(EditImageForm, EscAsksOnlyWhenWorkWouldBeLost)
{
    TEditImageForm* f = Make();
    QTest::keyClick(f, Qt::Key_Escape); // fresh: closes
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(FDialogs.Confirms, 0);

    f = Make();
    DrawArrow(f);
    QTest::keyClick(f->Editor(), Qt::Key_Escape);
    EXPECT_EQ(FDialogs.Confirms, 1);
    EXPECT_TRUE(f->isVisible()); // answered No
    QTest::keyClick(f->Editor(), Qt::Key_Escape);
    EXPECT_EQ(FDialogs.Confirms, 2); // and asks again

    f->btnCopyClick(); // handed on: no question
    EXPECT_FALSE(f->CloseQuestionDue());
    DrawArrow(f); // further edits arm it again
    EXPECT_TRUE(f->CloseQuestionDue());

    // A cancelled save and a print that cannot start do not count as handed on.
    TEditImageForm::SaveDialog = [](QWidget*, const TEditImageForm::TSaveRequest&) { return QString(); };
    // An empty name from the hook means that the user cancelled.
    f->btnSaveClick();
    EXPECT_TRUE(f->CloseQuestionDue());
    // A null printer stands for one that cannot be set up. The editor must then say so and lift
    // the darkening again.
    TEditImageForm::PrinterFactory = [] { return std::unique_ptr<QPrinter>(); };
    f->btnPrintClick();
    EXPECT_TRUE(f->CloseQuestionDue());
    EXPECT_FALSE(FDialogs.Messages.isEmpty());
    EXPECT_FALSE(f->IsDarkened());

    // Ten minutes without changes also ask; the close button never does.
    f = Make();
    // Called directly, so the test need not wait for the timer.
    f->CanCloseTimer();
    EXPECT_TRUE(f->CloseQuestionDue());
    // The question is due at this point, so an unchanged count shows that close() skips it.
    const int asked = FDialogs.Confirms;
    f->close();
    EXPECT_EQ(FDialogs.Confirms, asked);
}

TEST_F(EditImageForm, EscClosesAnOpenColourPickerBeforeTheWindow)
{
    TEditImageForm* f = Make();
    DrawArrow(f); // Esc on the window itself would ask
    // The key may reach the window through the editor or directly, and both ways must close the
    // picker first.
    for (QWidget* target : {static_cast<QWidget*>(f->Editor()), static_cast<QWidget*>(f)}) {
        QTest::mousePress(f->btnColorPicker, Qt::LeftButton);
        ASSERT_TRUE(f->pnlColorPicker->isVisible());
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(f->pnlColorPicker->isVisible());
        // The button has to come up along with the picker, or it would look open with nothing
        // showing.
        EXPECT_FALSE(f->btnColorPicker->GetIsPressed());
        EXPECT_EQ(FDialogs.Confirms, 0) << "asked about closing with the picker open";
        EXPECT_TRUE(f->isVisible());
    }
    QTest::keyClick(f->Editor(), Qt::Key_Escape); // the next one is for the window
    EXPECT_EQ(FDialogs.Confirms, 1);
}

TEST_F(EditImageForm, SaveProposesASafeNameAndWatermarksWhenSignedOut)
{
    TEditImageForm* f = Make(QSize(300, 200));
    // The slash and the tab each become an underscore, so the proposed name starts with "a_b_c_".
    f->edtCaption->setText("a/b\tc");
    QTemporaryDir out;
    TEditImageForm::TSaveRequest seen;
    QString target = out.filePath("plain.png");
    // The hook keeps the request for the checks and reads target by reference, so changing target
    // steers the next save.
    TEditImageForm::SaveDialog = [&](QWidget*, const TEditImageForm::TSaveRequest& R) {
        seen = R;
        return target;
    };
    f->btnSaveClick();
    EXPECT_TRUE(seen.FileName.startsWith("a_b_c_")) << seen.FileName.toStdString();
    EXPECT_EQ(seen.DefaultSuffix, "png");
    EXPECT_EQ(FConfig->GetLastSavePath(), out.path() + "/");
    EXPECT_FALSE(f->CloseQuestionDue());
    FConfig->SetPXNUserActive(true);
    target = out.filePath("signed.png");
    f->btnSaveClick();
    const QImage a(out.filePath("plain.png")), b(out.filePath("signed.png"));
    ASSERT_EQ(a.size(), b.size());
    EXPECT_NE(a, b); // the watermark only on the signed-out copy
    // The two files differ, yet their top-left 100 x 100 pixels match, so the mark must lie
    // outside that corner.
    EXPECT_EQ(a.copy(0, 0, 100, 100), b.copy(0, 0, 100, 100)); // top-left untouched

    // A write that fails says so and leaves the work unsaved.
    DrawArrow(f);
    target = out.filePath("no-such-folder/x.png");
    FDialogs.Messages.clear();
    ResetSaveFailureNotices();
    f->btnSaveClick();
    // Lets a box that was queued rather than shown at once arrive, so that a second one would be
    // caught as well.
    QCoreApplication::processEvents();
    ASSERT_EQ(FDialogs.Messages.size(), 1);
    EXPECT_TRUE(FDialogs.Messages[0].startsWith("Can't save"));
    EXPECT_TRUE(FDialogs.Errors.isEmpty()) << "told twice"; // the editor's own box is enough
    EXPECT_TRUE(f->CloseQuestionDue());
}

TEST_F(EditImageForm, ImageInformationMeasuresWhatSendWouldWrite)
{
    TEditImageForm* f = Make(QSize(320, 240));
    f->cmbFormat->setCurrentIndex(1);
    f->UpdateImageInfo();
    // The measuring ends later than the call that starts it, so the labels are read only once
    // nothing is pending.
    Settle();
    EXPECT_EQ(f->lblImageFormat->text(), "PNG");
    EXPECT_TRUE(f->lblImageInfo->text().startsWith(QString::fromUtf8(" ·  320x240 px  ·  ")));
    const QString png = f->lblImageInfo->text();
    f->cmbFormat->setCurrentIndex(4);
    f->UpdateImageInfo();
    Settle();
    EXPECT_EQ(f->lblImageFormat->text(), "BMP");
    // The picture is the same size in both texts, so the difference has to come from the measured
    // file.
    EXPECT_NE(f->lblImageInfo->text(), png);
    // Many queued measurements and an immediate close: nothing late reaches the window.
    for (int i = 0; i < 10; ++i)
        f->UpdateImageInfo();
    // Ten measurements may still be on their way; running events afterwards would deliver a late
    // result to the deleted window. The fixture's QPointer clears itself, so TearDown does not
    // delete the form twice.
    delete f;
    QCoreApplication::processEvents();
}

TEST_F(EditImageForm, ResizeByPercentAndUndo)
{
    TEditImageForm* f = Make(QSize(801, 601));
    QTest::mouseClick(f->btnResize, Qt::LeftButton);
    ASSERT_TRUE(f->pnlResize->isVisible());
    f->edtWidth->setFocus();
    f->edtWidth->clear();
    // The second percent sign is refused, which leaves "50%". Half of 801 x 601 is 400.5 x 300.5,
    // and the result is 400 x 300.
    QTest::keyClicks(f->edtWidth, "50%%");
    EXPECT_EQ(f->edtWidth->text(), "50%");
    EXPECT_EQ(f->edtHeight->text(), "300");
    f->btnResizeOkClick();
    EXPECT_EQ(f->GetEditImage().size(), QSize(400, 300));
    EXPECT_TRUE(f->CloseQuestionDue());
    f->Editor()->Undo();
    // Undo must bring back the original picture: scaling the result up by two would give 800 x
    // 600.
    EXPECT_EQ(f->GetEditImage().size(), QSize(801, 601));
}

TEST_F(EditImageForm, PrintsLandscapeThroughThePrinterSeam)
{
    QTemporaryDir out;
    const QString pdf = out.filePath("print.pdf");
    // A printer that writes a PDF file runs the whole print path without a real device.
    TEditImageForm::PrinterFactory = [pdf] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        return p;
    };
    TEditImageForm* f = Make(QSize(900, 200));
    f->btnPrintClick();
    EXPECT_TRUE(FDialogs.Messages.isEmpty()) << FDialogs.Messages.join("|").toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_FALSE(f->CloseQuestionDue());
}

TEST_F(EditImageForm, CtrlOPastesAPictureOrTellsWhyNot)
{
    const auto png = [&](int AWidth, int AHeight) {
        const QString name = FTemp.filePath(QStringLiteral("%1x%2.png").arg(AWidth).arg(AHeight));
        QImage picture(AWidth, AHeight, QImage::Format_RGB32);
        picture.fill(Qt::green);
        EXPECT_TRUE(picture.save(name));
        return name;
    };
    const QString junk = FTemp.filePath(QStringLiteral("junk.png"));
    {
        // The block closes the file, so its contents are on disk before the editor opens it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    struct TCase {
        QString File;
        int Objects;
        QStringList Said; // in the one box shown; none when empty
    };
    // The third picture is one pixel over the 20000 limit in width but just two pixels high, so it
    // tests the limit with little memory.
    const TCase cases[] = {
        {png(20, 10), 1, {}},
        {QString(), 0, {}}, // the dialog cancelled
        // Its size read from the header, and said, as the other ways of opening a picture do.
        {png(20001, 2), 0, {QStringLiteral("Can't paste image"), QStringLiteral("20001 × 2"), QStringLiteral("20000")}},
        {junk, 0, {QStringLiteral("Can't paste image"), QStringLiteral("junk.png")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        TEditImageForm::OpenDialog = [&c](QWidget*, const QString&) { return c.File; };
        TEditImageForm* f = Make();
        FDialogs.Messages.clear();
        f->Editor()->setFocus();
        QTest::keyClick(f->Editor(), Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(int(f->Editor()->GraphicObjectList().size()), c.Objects);
        // A pasted picture becomes an object on top; the picture being edited keeps its size in
        // all cases.
        EXPECT_EQ(f->Editor()->Bitmap().size(), QSize(400, 300));
        if (c.Said.isEmpty()) {
            EXPECT_TRUE(FDialogs.Messages.isEmpty()) << FDialogs.Messages.join('|').toStdString();
            continue;
        }
        ASSERT_EQ(FDialogs.Messages.size(), 1) << FDialogs.Messages.join('|').toStdString();
        for (const QString& s : c.Said)
            EXPECT_TRUE(FDialogs.Messages[0].contains(s)) << FDialogs.Messages[0].toStdString();
    }
}

TEST_F(EditImageForm, KeysUndoInTheWindowAndTypeInTheCaption)
{
    TEditImageForm* f = Make();
    DrawArrow(f);
    ASSERT_TRUE(f->Editor()->GetCanUndo());
    f->edtCaption->setFocus();
    // With the caption focused, a plain Z is typed as text and the drawing's undo step stays.
    QTest::keyClick(f->edtCaption, Qt::Key_Z);
    EXPECT_EQ(f->edtCaption->text(), "z");
    EXPECT_TRUE(f->Editor()->GetCanUndo());
    f->Editor()->setFocus();
    QTest::keyClick(f->Editor(), Qt::Key_Z, Qt::ControlModifier);
    // The whole arrow is a single undo step, so one Ctrl+Z leaves nothing to undo and the button
    // goes grey.
    EXPECT_FALSE(f->Editor()->GetCanUndo());
    EXPECT_FALSE(f->btnUndo->isEnabled());
}

TEST_F(EditImageForm, IntroTipLeavesTheToolBarAndBottomBarUsable)
{
    // Set before Make, because the tip is already expected when the window has been shown.
    FConfig->SetShowEditImageTip(true);
    TEditImageForm* f = Make();
    ASSERT_TRUE(f->loIntro->isVisible());
    ASSERT_TRUE(f->IsDarkened());
    // A click lands on whatever lies on top at the place, as on a screen.
    const auto clickAt = [f](QWidget* ATarget) {
        const QPoint at = ATarget->mapTo(f, ATarget->rect().center());
        // The click goes to the topmost child at that point, not straight to the target, so a tip
        // lying over the button would take it and fail the test. A hit on a child of the target is
        // accepted.
        QWidget* hit = f->childAt(at);
        EXPECT_TRUE(hit && (hit == ATarget || ATarget->isAncestorOf(hit)))
            << (hit ? hit->objectName().toStdString() : std::string("nothing"));
        if (hit)
            QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(f, at));
    };
    clickAt(f->btnEllipse);
    EXPECT_EQ(f->Editor()->GetGraphic(), TGraphic::gtEllipse);
    clickAt(f->btnSettings);
    EXPECT_TRUE(f->pnlSettings->isVisible());
    EXPECT_TRUE(f->loIntro->isVisible()) << "the bars do not close the tip";
    // A click on the tip closes it for good.
    clickAt(f->loIntro);
    EXPECT_FALSE(f->loIntro->isVisible());
    EXPECT_FALSE(f->IsDarkened());
    // Closing the tip is stored in the config, which keeps it from coming back with the next
    // editor.
    EXPECT_FALSE(FConfig->GetShowEditImageTip());
}

TEST_F(EditImageForm, FirstShowSizesFromThePicture)
{
    TEditImageForm* f = Make(QSize(800, 600));
    // Centred in the 1440 x 900 work area: (1440 - 900) / 2 = 270 and (900 - 800) / 2 = 50.
    EXPECT_EQ(f->geometry(), QRect(270, 50, 900, 800));
}
