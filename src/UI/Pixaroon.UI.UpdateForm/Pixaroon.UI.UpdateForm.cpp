/*
 * Offers a newer version and downloads its package on the transfer thread. SetVersion copies the
 * version's data into members and shows the offer; btnUpdateClick checks the address, creates the
 * operation and hands it to TransferThread. Progress comes back through OperationStateChange, and
 * the end through DownloadDone, queued to the main thread. FOper is both the handle for cancelling
 * and the mark of a running download, so it is set before sending and cleared first in
 * DownloadDone.
 */
#include "Pixaroon.UI.UpdateForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.UpdateDownload.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Utils.Logger.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int FormWidth = 400;
constexpr int FormHeight = 255;

// The design's greys, lightened for the style book's dark panel.
QLabel* CentredLabel(QWidget* AParent, const char* AName, int ATop, int AHeight, int APixelSize, const char* AColor)
{
    auto* l = new QLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setAlignment(Qt::AlignCenter);
    l->setTextFormat(Qt::PlainText);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(APixelSize);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(AColor)));
    // Each label spans the same 360 pixels (400 - 40), so centred alignment puts all texts on one
    // axis.
    l->setGeometry(0, ATop, FormWidth - 40, AHeight);
    return l;
}

} // namespace

TUpdateForm::TUpdateForm(QWidget* AOwner) : TCustomDlgForm2(AOwner)
{
    setObjectName(QStringLiteral("UpdateForm"));
    auto* body = new QWidget(pnlBG);
    body->setObjectName(QStringLiteral("loBody"));
    FBodyLayout->addWidget(body, 1);
    // The design measures from the window's top; the body starts under the title bar.
    const int top = pnlTop->height();

    lblInfo = CentredLabel(body, "lblInfo", 67 - top, 24, 18, "#ECECEC");
    lblProgress = CentredLabel(body, "lblProgress", 92 - top, 22, 14, "#A9ADB5");

    btnUpdate = new TBitBtn(body);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    // Centred in the same 360 pixels: (360 - 92) / 2 leaves 134 on both sides.
    btnUpdate->setGeometry((FormWidth - 40 - 92) / 2, 125 - top, 92, 30);
    connect(btnUpdate, &QPushButton::clicked, this, [this] { RunGuarded(this, "btnUpdateClick", [this] { btnUpdateClick(); }); });

    pbProgress = new QProgressBar(body);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setTextVisible(false);
    // The bar takes the button's place while a download runs: 10 high and 10 below the button's
    // top, it sits in the middle of the button's height of 30. Only one of the two should be
    // visible.
    pbProgress->setGeometry(30, 125 - top + 10, FormWidth - 40 - 60, 10);
    pbProgress->hide();

    lblWhatsNew = CentredLabel(body, "lblWhatsNew", 168 - top, 20, 13, "#8FB8E8");
    lblWhatsNew->setCursor(Qt::PointingHandCursor);
    lblWhatsNew->installEventFilter(this);

    resize(FormWidth, FormHeight);
    btnUpdate->setFocus();
}

TUpdateForm::~TUpdateForm()
{
    // The worker frees the operation after its run; the handle reaches it only while it lives.
    if (FOper) {
        // Moved out before cancelling, so FOper is already empty if a progress callback arrives
        // during the cancel; its test of FOper then keeps it away from a window being destroyed.
        auto oper = std::move(FOper);
        oper->Cancel();
    }
}

TUpdateForm* TUpdateForm::OpenOne() { return OpenOneForm<TUpdateForm>(UpdateForm, false); }

// Leaves lblInfo and lblProgress alone, because their texts depend on the state of the offer or
// download and are set where that state changes.
void TUpdateForm::Localize()
{
    TCustomDlgForm2::Localize();
    setWindowTitle(::Localize(txtUpdateProgram));
    lblWhatsNew->setText(::Localize(txtWhatsNew));
    btnUpdate->SetText(::Localize(txtUpdate));
}

QString TUpdateForm::SizeText(qint64 ASize) const { return TFileHelper::GetFileSizeStr(ASize); }

bool TUpdateForm::IsDownloading() const { return FOper != nullptr; }

void TUpdateForm::SetVersion(const TRef<IVersion>& AVersion)
{
    // A later check must not pull the package out from under a running download.
    if (IsDownloading() || !AVersion)
        return;
    FVersion = AVersion;
    FVersionText = AVersion->GetVersion();
    FURL = AVersion->GetURL();
    FSize = AVersion->GetSize();
    lblInfo->setText(::Localize(txtNewVersion));
    lblProgress->setText(LocalizeFmt(txtUpdateVersionSize, {FVersionText, SizeText(FSize)}));
    // Together with the next two lines this undoes what an earlier download left behind: the
    // tooltip with a path or error, and the hidden button.
    lblProgress->setToolTip(QString());
    btnUpdate->show();
    pbProgress->hide();
}

QString TUpdateForm::DownloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // writableLocation may return an empty string when no such folder can be determined; the home
    // folder then serves instead.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

void TUpdateForm::btnUpdateClick()
{
    if (IsDownloading() || !FVersion)
        return;
    // Also refused by the download itself; here the user learns it before anything starts.
    const QUrl url(FURL);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
        // Any code other than woSuccess and woCancelled takes DownloadDone's failure branch, which
        // shows the given text and leaves the button ready for another try.
        DownloadDone(woNotXML, QString(), QStringLiteral("Only https addresses are downloaded"));
        return;
    }
    if (!TransferThread) {
        DownloadDone(woNotXML, QString(), QStringLiteral("No transfer thread"));
        return;
    }
    lblInfo->setText(::Localize(txtDownloadingUpdate));
    lblProgress->setText(LocalizeFmt(txtUpdateVersionProgress, {FVersionText, QStringLiteral("0"), SizeText(FSize)}));
    lblProgress->setToolTip(QString());

    auto* op = new TDownloadUpdateOperation(FURL, DownloadFolder(), FSize);
    // The operation can outlive the window. The callbacks therefore hold a QPointer, which becomes
    // null when the window is destroyed, and test it before each use.
    QPointer<TUpdateForm> self(this);
    // Progress arrives on the main thread (the worker waits for it); the end is queued there.
    op->OnStateChange = [self](TOperation*, const QString&, const QString&, int AProgress) {
        if (self && self->FOper)
            self->OperationStateChange(AProgress);
    };
    // Path and error are copied out now because the operation may be freed before the queued call
    // runs. That call is bound to qApp, which outlives the window, and looks at self only once it
    // is on the main thread.
    op->OnComplete = [self](TOperation* AOperation, int AExitCode) {
        auto* d = static_cast<TDownloadUpdateOperation*>(AOperation);
        const QString path = d->GetPath();
        const QString error = d->GetError();
        QMetaObject::invokeMethod(
            qApp,
            [self, AExitCode, path, error] {
                if (self)
                    self->DownloadDone(AExitCode, path, error);
            },
            Qt::QueuedConnection);
    };
    // Taken before SendCommand: from then on the worker owns the operation and may finish and free
    // it at once, so op must not be used after sending.
    FOper = op->Handle();
    btnUpdate->hide();
    pbProgress->setValue(0);
    pbProgress->show();
    TransferThread->SendCommand(op);
}

void TUpdateForm::OperationStateChange(int AProgress)
{
    // At 0 the text set by btnUpdateClick stays, which already says 0 of the full size.
    if (AProgress > 0) {
        // Turns the percentage back into bytes. Dividing as double keeps the fraction: 250 bytes
        // at 33 percent give 2.5 * 33 = 82.5, rounded to 83, where whole numbers would give 66.
        const qint64 done = qint64(std::llround(double(FSize) / 100.0 * AProgress));
        lblProgress->setText(LocalizeFmt(txtUpdateVersionProgress, {FVersionText, SizeText(done), SizeText(FSize)}));
    }
    // QProgressBar ignores values outside its range, so they are limited first; 130 shows as a
    // full bar.
    pbProgress->setValue(qBound(0, AProgress, 100));
}

void TUpdateForm::DownloadDone(int AExitCode, const QString& APath, const QString& AError)
{
    // Cleared before any branch, so whatever the outcome, the window accepts a new version or
    // another try.
    FOper.reset();
    pbProgress->hide();
    // Success without a path cannot tell the user where the package is, so it is reported as a
    // failure below.
    if (AExitCode == woSuccess && !APath.isEmpty()) {
        lblInfo->setText(::Localize(txtUpdateDownloaded));
        const QString text = LocalizeFmt(txtUpdateSavedIn, {QDir::toNativeSeparators(APath)});
        // Cutting in the middle keeps the end of the path, with the file name, readable; the
        // tooltip carries the full text.
        lblProgress->setText(QFontMetrics(lblProgress->font()).elidedText(text, Qt::ElideMiddle, lblProgress->width()));
        lblProgress->setToolTip(PlainTip(text));
        return;
    }
    if (AExitCode == woCancelled)
        return;
    lblInfo->setText(::Localize(txtUpdateFailed));
    const QString reason = AError.isEmpty() ? ::Localize(txtError) : AError;
    lblProgress->setText(QFontMetrics(lblProgress->font()).elidedText(reason, Qt::ElideRight, lblProgress->width()));
    lblProgress->setToolTip(PlainTip(reason));
    // Another try stays possible.
    btnUpdate->show();
}

QString TUpdateForm::WhatsNewURL(const QString& AVersion, int ALanguage)
{
    // Drops only the part after the last dot; a version without dots is used whole.
    const int dot = AVersion.lastIndexOf(QLatin1Char('.'));
    const QString v = dot >= 0 ? AVersion.left(dot) : AVersion;
    // All three values go into one arg() call, so a "%1" inside one of them is not replaced again.
    return QStringLiteral("https://%1/%2/whatsnew.html#%3")
        .arg(ServiceHost(), ALanguage == 1049 ? QStringLiteral("ru") : QStringLiteral("en"), v);
}

void TUpdateForm::lblWhatsNewClick()
{
    const TRef<IConfig> cfg = PXNConfig.get();
    // Without a configuration the language is 0, which selects the English page.
    OpenWebLink(WhatsNewURL(FVersionText, cfg ? cfg->GetLanguage() : 0));
}

bool TUpdateForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Makes the label act as a link: a left release opens the page and is consumed, other events
    // go on to the base.
    if (AWatched == lblWhatsNew && AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        RunGuarded(this, "lblWhatsNewClick", [this] { lblWhatsNewClick(); });
        return true;
    }
    return TCustomDlgForm2::eventFilter(AWatched, AEvent);
}

