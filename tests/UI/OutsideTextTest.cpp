// Names, paths and reasons that come from outside the program show as the very text they are,
// wherever they appear: never read as markup, with its pictures and its links.
#include "AppContextFixture.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ConfigForm.h"
#include "Pixaroon.UI.Dialogs.h"
#include "Pixaroon.UI.EditVideoForm.h"
#include "Pixaroon.UI.MenuForm.h"
#include "Pixaroon.UI.MessageForm.h"
#include "Pixaroon.UI.NoticeForm.h"
#include "Pixaroon.Utils.SaveFailures.h"
#include "ShellFakes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <functional>

namespace {

// The text a reader sees of a text Qt reads as AFormat says.
QString Seen(QString AText, Qt::TextFormat AFormat)
{
    AText.remove(QChar(0x200B)).remove(QChar(0x2060)); // the breaks the boxes allow
    if (AFormat == Qt::RichText || (AFormat == Qt::AutoText && Qt::mightBeRichText(AText))) {
        QTextDocument d;
        d.setHtml(AText);
        return d.toPlainText();
    }
    return AText;
}

// A label shows ANeedle as it is, with no picture to load and no link to follow.
void ExpectLiteral(const QLabel* ALabel, const QString& ANeedle, const char* ARoad)
{
    SCOPED_TRACE(ARoad);
    ASSERT_TRUE(ALabel);
    EXPECT_TRUE(Seen(ALabel->text(), ALabel->textFormat()).contains(ANeedle)) << ALabel->text().toStdString();
    EXPECT_FALSE(ALabel->openExternalLinks());
    // A picture read from the name would make the label as tall as the picture.
    EXPECT_LT(ALabel->sizeHint().height(), 400);
}

// A tip (Qt reads a tip as markup when it looks like markup) shows ANeedle as it is.
void ExpectLiteralTip(const QString& ATip, const QString& ANeedle, const char* ARoad)
{
    SCOPED_TRACE(ARoad);
    EXPECT_TRUE(Seen(ATip, Qt::AutoText).contains(ANeedle)) << ATip.toStdString();
    QTextDocument d;
    d.setHtml(ATip);
    EXPECT_FALSE(d.toHtml().contains(QLatin1String("<img"))) << ATip.toStdString();
    EXPECT_FALSE(d.toHtml().contains(QLatin1String("<a "))) << ATip.toStdString();
}

class OutsideText : public TAppContextTest {
protected:
    void SetUp() override
    {
        // The account page asks the service for its banner: nobody answers on this port.
        qputenv("PIXAROON_SERVICE_HOST", "127.0.0.1:9");
        TAppContextTest::SetUp();
        PXNEngine.set(TRef<IPixaroon>(FEngine.get()));
        TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(FApp.get()));
        FOldDialogs = SetDialogService(&FForms);
        // The settings window lists sound inputs: none asked of the system here.
        TConfigMainPage::AudioInputs = [] { return QStringList(); };
        // The boxes of the program's files tell only while one of its windows is open.
        FWindow.resize(200, 100);
        FWindow.show();
        // A picture the markup of a name could load.
        FPicture = QDir(Home.Path()).filePath(QStringLiteral("big.png"));
        QImage big(1200, 1200, QImage::Format_RGB32);
        big.fill(Qt::red);
        big.save(FPicture);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TMessageForm*>(w) || w == TNoticeForm::Current())
                delete w;
        TConfigMainPage::AudioInputs = nullptr;
        SetDialogService(FOldDialogs);
        TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
        PXNEngine.clear();
        TAppContextTest::TearDown();
        qunsetenv("PIXAROON_SERVICE_HOST");
    }
    // The box shown without waiting for the user (none when it does not come).
    static TMessageForm* ShownBox()
    {
        TMessageForm* box = nullptr;
        WaitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<TMessageForm*>(w); m && m->isVisible())
                    box = m;
            return box != nullptr;
        }, 5000);
        return box;
    }
    static void ExpectBox(const QString& ANeedle, const char* ARoad)
    {
        SCOPED_TRACE(ARoad);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible()) << "a stock box reads its text as markup";
        TMessageForm* box = ShownBox();
        ASSERT_TRUE(box);
        ExpectLiteral(box->lblMessage, ANeedle, ARoad);
        EXPECT_EQ(box->lblMessage->textFormat(), Qt::PlainText);
        EXPECT_FALSE(box->lblMessage->textInteractionFlags() & Qt::LinksAccessibleByMouse);
        delete box;
    }

    // Saving over a file that is there: Qt's file dialog asks in a box of its own, naming the file.
    // ACheck sees that box; it is answered No and the dialog closed.
    static void AskOverExisting(const QString& AFolder, const QString& AName, const std::function<void(QMessageBox*)>& ACheck)
    {
        QObject scope;
        bool asked = false, seen = false;
        QTimer poll(&scope);
        QObject::connect(&poll, &QTimer::timeout, &scope, [&] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !seen) {
                    seen = true;
                    ACheck(box);
                    box->reject();
                    return;
                }
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                    dialog = d;
            }
            if (dialog && !asked) {
                asked = true;
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else if (dialog && seen) {
                dialog->reject();
            }
        });
        poll.start(20);
        QTimer::singleShot(5000, &scope, [] { // bounds the wait
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
        });
        EXPECT_TRUE(AskSaveFileName(nullptr, AFolder, AName, QStringLiteral("All (*)"), 0, QString(), TFileKind::Picture).isEmpty());
        EXPECT_TRUE(seen) << "no question about the file that is there";
    }

    TRef<TRecordingEngine> FEngine = Create<TRecordingEngine>();
    TRef<TRecordingAppService> FApp = Create<TRecordingAppService>();
    TDialogForms FForms;
    IPXNDialogService* FOldDialogs = nullptr;
    QWidget FWindow;
    QString FPicture;
};

} // namespace

TEST_F(OutsideText, MarkedUpNamesShowAsTheyAreOnEveryRoad)
{
    const QString names[] = {
        QStringLiteral("<b>YOUR ACCOUNT IS LOCKED</b>.png"),
        QStringLiteral("<img src=%1>.png").arg(FPicture),
        QStringLiteral("<a href=file:///etc/passwd>Repair</a>.png"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QDir(Home.Path()).filePath(name);

        ReportRefusal(LocalizeFmt(txtCantOpenPicture, {path}));
        ExpectBox(name, "refused picture");

        ResetSaveFailureNotices();
        ReportSaveFailure(path, QStringLiteral("Cannot create file \"%1\"").arg(path));
        ExpectBox(name, "failed save");

        PXNRunGuarded(QStringLiteral(" test "), [&] { throw Exception(name); });
        ExpectBox(name, "exception");

        QPointer<TNoticeForm> notice = TNoticeForm::ShowNotice(LocalizeFmt(txtPictureKeptIn, {path}));
        ExpectLiteral(notice->lblText, name, "notice");
        delete notice.data();

        // The lines that show what an operation says (a file's name, a reason).
        QPointer<TMenuForm> menu = CreateForm<TMenuForm>();
        auto* uploading = menu->findChild<QLabel*>(QStringLiteral("lblUploadingCount"));
        ASSERT_TRUE(uploading);
        uploading->setText(name);
        ExpectLiteral(uploading, name, "menu's upload line");
        delete menu.data();
        QPointer<TEditVideoForm> video = CreateForm<TEditVideoForm>();
        video->ShowProgress(true);
        auto* making = video->findChild<QLabel*>(QStringLiteral("FStatusLbl"));
        ASSERT_TRUE(making);
        making->setText(name);
        ExpectLiteral(making, name, "video's make line");
        delete video.data();

        // The settings: the account's name and address, and a folder's whole path in its tip.
        const TRef<IConfig> config = PXNConfig.get();
        config->SetPXNUser(name);
        config->SetPXNUserActive(true);
        config->SetPathTemp(path + QLatin1Char('/'));
        QPointer<TConfigForm> settings = CreateForm<TConfigForm>();
        settings->SetActivePage(cpProfile);
        settings->show();
        ExpectLiteral(settings->findChild<QLabel*>(QStringLiteral("lblPrfLoginName")), name, "account name");
        ExpectLiteral(settings->findChild<QLabel*>(QStringLiteral("lblPrfUserUrl")), name, "account address");
        settings->SetActivePage(cpMain);
        const auto* folder = settings->findChild<QLineEdit*>(QStringLiteral("edtSettTempFolder"));
        ASSERT_TRUE(folder);
        ExpectLiteralTip(folder->toolTip(), name, "folder tip");
        delete settings.data();
        config->SetPXNUserActive(false);

        // A file's name holds no "/": the same marks with a slash that is not one.
        const QString fileName = QString(name).replace(QLatin1Char('/'), QChar(0x2215));
        QFile existing(QDir(Home.Path()).filePath(fileName));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.close();
        AskOverExisting(Home.Path(), fileName, [&](QMessageBox* ABox) {
            const auto* label = ABox->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ExpectLiteral(label, fileName, "file dialog's question");
            EXPECT_FALSE(label && (label->textInteractionFlags() & Qt::LinksAccessibleByMouse));
        });
        existing.remove();
    }
}
