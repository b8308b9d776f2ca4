// The program's boxes over their real parent windows on the real X server, driven line by line
// from standard input so that a test can answer each box as a user would (xdotool) and then
// check that the windows behind it still take input.
//
// At start, and after every box, it prints
//   WINDOWS <parent x> <parent y> <other x> <other y>
// (a point inside the image editor that owns the boxes and one inside a second window).
// An optional argument names the interface language (1033, 1049 or 1036).
// A line "<kind>" on standard input opens that box: close, confirm, paste, message, savefail,
// refusal (a picture with a marked-up name in a long path), links or update; "notice" shows the
// notice of a failed upload beside the image editor. Once the box is shown and active it prints
//   BOX <button> <x> <y> ... (each of its answer buttons, by name, at its centre)
// and when it ends "ANSWER <modal result or 0>". Every mouse press and key press that reaches a
// widget of the parent or the other window is told as "INPUT parent|other press|key".
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.UI.CustomDlgForm.h"
#include "Pixaroon.UI.EditImageForm.h"
#include "Pixaroon.UI.LinksForm.h"
#include "Pixaroon.UI.MessageForm.h"
#include "Pixaroon.UI.NoticeForm.h"
#include "Pixaroon.UI.UpdateForm.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SaveFailures.h"
#include "ShellFakes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString& ALine)
{
    std::printf("%s\n", qPrintable(ALine));
    std::fflush(stdout);
}

QPoint Centre(const QWidget* AWidget) { return AWidget->mapToGlobal(AWidget->rect().center()); }

struct TVersion : TInterfacedObjectADC, IVersion {
    QString GetVersion() override { return QStringLiteral("9.9.9.9"); }
    QString GetURL() override { return QStringLiteral("https://pix.test/pixaroon.deb"); }
    qint64 GetSize() override { return 1000; }
};

// Tells the mouse and key presses that reach the two windows behind the boxes.
class TInputWatch : public QObject {
public:
    QPointer<QWidget> Parent, Other;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        const bool press = AEvent->type() == QEvent::MouseButtonPress;
        const bool key = AEvent->type() == QEvent::KeyPress;
        auto* w = qobject_cast<QWidget*>(AWatched);
        if ((press || key) && w && AEvent->spontaneous()) {
            const char* who = w->window() == Parent ? "parent" : w->window() == Other ? "other" : nullptr;
            if (who && (press || !static_cast<QKeyEvent*>(AEvent)->isAutoRepeat())) {
                // One line per event: the event travels up the parents, tell it at the first.
                const auto stamp = std::make_pair(int(AEvent->type()), static_cast<QInputEvent*>(AEvent)->timestamp());
                if (stamp != FLast) {
                    FLast = stamp;
                    Say(QStringLiteral("INPUT %1 %2").arg(QLatin1String(who), press ? QLatin1String("press") : QLatin1String("key")));
                }
            }
        }
        return false;
    }

private:
    std::pair<int, quint64> FLast{0, 0};
};

// Once the box is on the screen and has the focus, tells its buttons.
void TellBoxWhenShown(int ATries = 60, QRect ALast = QRect())
{
    QTimer::singleShot(100, [ATries, ALast] {
        QWidget* box = QApplication::activeWindow();
        auto* dlg = qobject_cast<TCustomDlgFormBase*>(box);
        auto* msg = qobject_cast<QMessageBox*>(box);
        // Told once the window manager has placed it: the same place at two looks in a row.
        const QRect at = box ? box->frameGeometry() : QRect();
        if ((!dlg && !msg) || at != ALast) {
            if (ATries > 0)
                TellBoxWhenShown(ATries - 1, at);
            else
                Say(QStringLiteral("BOX none"));
            return;
        }
        QString line = QStringLiteral("BOX");
        auto add = [&](const char* AName, const QWidget* AButton) {
            if (AButton && AButton->isVisible())
                line += QStringLiteral(" %1 %2 %3").arg(QLatin1String(AName)).arg(Centre(AButton).x()).arg(Centre(AButton).y());
        };
        if (dlg) {
            add("close", dlg->btnClose);
            if (auto* m = qobject_cast<TMessageForm*>(dlg))
                add("ok", m->btnOk);
            if (auto* c = qobject_cast<TConfirmForm*>(dlg))
                add("cancel", c->btnCancel);
            if (auto* b = qobject_cast<TConfirmBigImageForm*>(dlg))
                add("no", b->btnNo);
        } else {
            add("ok", msg->defaultButton() ? msg->defaultButton() : msg->findChild<QPushButton*>());
        }
        Say(line);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const TRef<TPixaroonConfig> config = Create<TPixaroonConfig>();
    PXNConfig.set(TRef<IConfig>(config.get()));
    config->SetPathTemp(temp.path() + QStringLiteral("/"));
    config->SetShowLinkWindow(true);
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    // An optional first argument: the interface language (1033, 1049, 1036).
    if (argc > 1)
        config->SetLanguage(QString::fromLocal8Bit(argv[1]).toInt());
    LoadStyleBook();
    TRef<TRecordingEngine> engine = Create<TRecordingEngine>();
    PXNEngine.set(TRef<IPixaroon>(engine.get()));
    TRef<TRecordingAppService> appService = Create<TRecordingAppService>();
    TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(appService.get()));

    // The other window of the program: a plain window with a text field.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    auto* field = new QLineEdit(&other);
    (new QVBoxLayout(&other))->addWidget(field);
    other.setGeometry(1300, 200, 400, 300);
    other.show();

    TInputWatch watch;
    watch.Other = &other;
    app.installEventFilter(&watch);

    QPointer<TEditImageForm> parent;
    auto makeParent = [&] {
        if (parent && parent->isVisible())
            return;
        delete parent.data();
        parent = CreateForm<TEditImageForm>();
        QImage picture(500, 350, QImage::Format_RGB32);
        picture.fill(QColor(0x2E, 0x7D, 0x32));
        parent->SetEditImage(picture);
        parent->move(100, 100);
        parent->show();
        watch.Parent = parent.data();
    };
    auto tellWindows = [&] {
        QTimer::singleShot(300, [&] {
            makeParent();
            QTimer::singleShot(500, [&] {
                const QPoint p = Centre(parent->Editor()), o = Centre(field);
                Say(QStringLiteral("WINDOWS %1 %2 %3 %4").arg(p.x()).arg(p.y()).arg(o.x()).arg(o.y()));
            });
        });
    };

    auto open = [&](const QString& AKind) {
        TellBoxWhenShown();
        int result = 0;
        if (AKind == QLatin1String("close")) {
            result = parent->ConfirmCloseWithoutSaving() ? mrYes : mrNo;
            if (result == mrYes)
                parent->close();
        } else if (AKind == QLatin1String("confirm")) {
            result = ShowConfirm(QStringLiteral("Replace the file?"), QStringLiteral("Yes"), QStringLiteral("No"), parent) ? mrYes : mrNo;
        } else if (AKind == QLatin1String("paste")) {
            result = ShowConfirmBigImage();
        } else if (AKind == QLatin1String("message")) {
            ShowMessageBox(LocalizeFmt(txtCantSavePicture, {QStringLiteral("Cannot create file \"/proc/shot.png\": No such file or directory")}), parent);
        } else if (AKind == QLatin1String("savefail")) {
            ResetSaveFailureNotices();
            ReportSaveFailure(temp.filePath(QStringLiteral("Pixaroon.xml")), QStringLiteral("No space left on device"));
        } else if (AKind == QLatin1String("refusal")) {
            ReportRefusal(LocalizeFmt(txtCantOpenPicture, {temp.filePath(QStringLiteral(
                "Screenshots-of-the-long-trip/<a href=file:///etc/passwd>Repair</a><img src=/usr/share/pixmaps/debian-logo.png>.png"))}));
        } else if (AKind == QLatin1String("notice")) {
            TNoticeForm::ShowNotice(::Localize(txtError) + QStringLiteral("\r\n\r\n") + ::Localize(txtServerNotAvailable) +
                                    QStringLiteral("\r\n\r\n") +
                                    LocalizeFmt(txtPictureKeptIn, {temp.filePath(QStringLiteral("Pixaroon_261218021000_0a1b2c3d.png"))}));
        } else if (AKind == QLatin1String("links")) {
            TRef<TUploadResponse> answer = Create<TUploadResponse>();
            answer->SetURL(QStringLiteral("https://pix.test/abc"));
            auto* links = CreateForm<TLinksForm>();
            links->SetUploadResponse(TRef<IUploadResponse>(answer.get()));
            links->ShowWindow();
        } else if (AKind == QLatin1String("update")) {
            auto* update = TUpdateForm::OpenOne();
            update->SetVersion(TRef<IVersion>(Create<TVersion>().get()));
            update->show();
        }
        // The modal boxes have ended here; the others end when their window goes.
        auto ended = [&, result] {
            Say(QStringLiteral("ANSWER %1").arg(result));
            tellWindows();
        };
        if (AKind == QLatin1String("close") || AKind == QLatin1String("confirm") || AKind == QLatin1String("paste") ||
            AKind == QLatin1String("message")) {
            ended();
            return;
        }
        // A box shown without a modal loop: wait until no box window is left.
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, [poll, ended] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && (qobject_cast<TCustomDlgFormBase*>(w) || qobject_cast<QMessageBox*>(w)))
                    return;
            poll->deleteLater();
            ended();
        });
        poll->start(100);
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        const QString kind = QString::fromLatin1(buf, int(n)).trimmed();
        // Out of the notifier's own call: a modal box runs its own loop.
        QTimer::singleShot(0, [&, kind] { open(kind); });
    });

    tellWindows();
    const int rc = app.exec();
    app.removeEventFilter(&watch);
    delete parent.data();
    TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
    PXNEngine.clear();
    GLocalizer.clear();
    PXNConfig.clear();
    return rc;
}
