// Send, Save, Copy, Print, the resize call-out, pasting a picture file, the close question and
// the image information line of the image editor window.
#include "Pixaroon.UI.EditImageForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.EditImageRules.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.UI.Dialogs.h"
#include "Pixaroon.Utils.SaveFailures.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Utils.Logger.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QSlider>

namespace {

// Turns the editor's picture into output: Compose renders it, and Send, copy, save, print and the
// size measurement all start from that one image. Each successful hand-on ends in MarkHandedOn,
// whose stored history position and count let CloseQuestionDue tell whether Esc must ask before
// closing. Pasting and resizing go the other way, changing the editor and then refreshing the
// tools and the information line. In the resize call-out the slider and the two size fields update
// each other, with FUpdatingResize keeping slider changes made by code from coming back as user
// input.
TRef<IConfig> Cfg() { return PXNConfig.get(); }

// The largest side the window offers; the editor also refuses pictures of too many pixels.
constexpr int CanvasMax = 16384;
const int TrackMarks[7] = {25, 50, 75, 100, 125, 150, 175};
const char* const MarkTexts[7] = {"25%", "50%", "75%", "100%", "150%", "200%", "400%"};

} // namespace

QImage TEditImageForm::Compose()
{
    QImage img;
    FEditor->GetAsBitmap(img);
    return img;
}

// Remembers where the undo history stands at the moment of output. Call it only once the output
// has succeeded, because from then on closing with Esc may skip the question.
void TEditImageForm::MarkHandedOn()
{
    FWasSend = true;
    FHandOnPosition = FEditor->History().Position();
    FHandOnCount = FEditor->History().Count();
}

bool TEditImageForm::CloseQuestionDue() const
{
    // Position and count are both compared, since a change can leave the position where it was and
    // still alter the number of steps. Handed on at position 3 of 5, a history now at 3 of 3
    // counts as edited.
    const bool edited = FEditor->History().Position() != FHandOnPosition || FEditor->History().Count() != FHandOnCount;
    return EditImageRules::CloseQuestionDue(FWasSend, edited, FCanClose, FEditor->History().Count());
}

void TEditImageForm::CanCloseTimer()
{
    FCanClose = false;
    FCanCloseTimer.stop();
}

void TEditImageForm::closeEvent(QCloseEvent* AEvent)
{
    // Only Esc asks; the window's close button and a finished Send never do.
    if (FEscPressed && CloseQuestionDue()) {
        if (!ConfirmCloseWithoutSaving()) {
            AEvent->ignore();
            return;
        }
    }
    // Reached only when the window is really going to close, as a refused close returns above. The
    // tutorial moves from step 2 to 3 only if the picture was handed on at least once.
    if (ITutorialForm* t = TutorialForm.get())
        if (t->GetStep() == 2 && FWasSend)
            t->SetStep(3);
    TCustomEditForm::closeEvent(AEvent);
}

// ---------------------------------------------------------------- send, copy, save, print

bool TEditImageForm::Send()
{
    ShowIntro(false);
    FEditor->SetGraphic(TGraphic::gtNone);
    FEditor->SelectAll(false);
    const QImage img = Compose();
    const TRef<IConfig> c = Cfg();
    QString folder = c->GetPathTemp();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QDir().mkpath(folder);
    // The picture travels as a temporary file, and the request below takes its clip name's suffix
    // from the file actually written, so the two agree also when the format is Auto.
    const QString file = TBitmapFHelper::SaveToTempFile(img, folder, cmbFormat->currentIndex());
    const TRef<IUploadFile> request(Create<TUploadFile>(GetServer(), edtCaption->text(), file, QStringLiteral("image/jpeg"),
                                                        QStringLiteral("clip.") + QFileInfo(file).suffix(), GetExpireDays(),
                                                        GetFolder(), GetPassword(), FPublishURL).get());
    const TRef<IPixaroon> engine = PXNEngine.get();
    if (!engine) {
        // Without an engine nothing will pick the file up, so it is deleted here. Returning before
        // MarkHandedOn keeps the picture counted as not handed on.
        QFile::remove(file);
        return false;
    }
    engine->UploadImage(request);
    c->SetLastFolderTimeLeft(GetFolderMinutes());
    MarkHandedOn();
    UpdateTools();
    return true;
}

void TEditImageForm::btnCopyClick()
{
    FEditor->SetGraphic(TGraphic::gtNone);
    const QImage img = Compose();
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setImage(img);
    if (auto n = PlatformService<IPXNNotificationService>())
        n->ShowNotification(::Localize(txtImageCopied), QString(), QString(), 0);
    MarkHandedOn();
    UpdateTools();
}

void TEditImageForm::btnSaveClick()
{
    ShowIntro(false);
    Darken(true);
    try {
        TSaveRequest r;
        r.Folder = Cfg()->GetLastSavePath();
        r.FileName = EditImageRules::ProposedSaveName(edtCaption->text(), QDateTime::currentDateTime());
        r.Filter = QStringLiteral("Png (*.png);;Jpeg (*.jpg *.jpeg);;Bitmap (*.bmp);;GIF (*.gif);;Tiff (*.tif *.tiff)");
        // Both tables are indexed by the format box: Auto, PNG, JPEG, GIF, BMP, TIFF. The dialog's
        // filters stand in another order, so GIF (3) maps to filter 3 but BMP (4) to filter 2. A
        // change to the box or the filter string must be carried into both tables.
        static const int filterOf[6] = {0, 0, 1, 3, 2, 4};
        static const char* const suffixOf[6] = {"png", "png", "jpeg", "gif", "bmp", "tiff"};
        // The box reports -1 when nothing is selected; the clamp turns that into Auto and keeps
        // the table lookups in range.
        const int format = std::clamp(cmbFormat->currentIndex(), 0, 5);
        r.FilterIndex = filterOf[format];
        r.DefaultSuffix = QString::fromLatin1(suffixOf[format]);
        QString file;
        // A SaveDialog that has been set replaces the standard file dialog and gets the same
        // request.
        if (SaveDialog) {
            file = SaveDialog(this, r);
        } else {
            file = AskSaveFileName(this, r.Folder, r.FileName, r.Filter, r.FilterIndex, r.DefaultSuffix, TFileKind::Picture);
        }
        // An empty name means no file was chosen: nothing is written, the save folder stays as it
        // was and the picture is not marked as handed on.
        if (!file.isEmpty()) {
            // The watermark goes onto this local copy only, so the picture in the editor stays
            // without it.
            QImage img = Compose();
            if (!Cfg()->GetPXNUserActive())
                TBitmapFHelper::AddWaterMark(img);
            {
                TQuietSaveFailures quiet; // a failure is told below, with the picture's own words
                TBitmapFHelper::SaveToFile(img, file);
            }
            // Runs only if SaveToFile did not throw, so a folder where saving failed is not
            // remembered for the next time.
            Cfg()->SetLastSavePath(QFileInfo(file).absolutePath() + QLatin1Char('/'));
            // Only a file really written counts as handed on.
            MarkHandedOn();
        }
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TEditImageForm.btnSaveClick "));
        // The program's own exceptions carry their text in Message(); for other standard
        // exceptions what() is used.
        const auto* ex = dynamic_cast<const Exception*>(&E);
        ShowMessageBox(LocalizeFmt(txtCantSavePicture, {ex ? ex->Message() : QString::fromUtf8(E.what())}), this);
    }
    // Placed after the catch block so that the window is brightened again after success,
    // cancelling and failure alike.
    Darken(false);
    UpdateTools();
}

void TEditImageForm::btnPrintClick()
{
    ShowProgress(true);
    // Printing blocks the event loop, so the progress display has to be painted at once; a mere
    // update() would wait until the printing is over.
    repaint();
    QString failure;
    try {
        std::unique_ptr<QPrinter> printer = PrinterFactory ? PrinterFactory() : std::make_unique<QPrinter>(QPrinter::HighResolution);
        // An empty printer name rules out only native output; a printer object set to write PDF
        // needs no name and passes this check.
        if (!printer || (printer->outputFormat() == QPrinter::NativeFormat && printer->printerName().isEmpty()) ||
            !printer->isValid()) {
            failure = QStringLiteral("no printer");
        } else {
            // Has to come before the scale is worked out. The resolution is read back because a
            // printer may settle on another value. With 1200 dots per inch and a pixel ratio of 1
            // the scale is 1200 / 96 = 12.5 dots per image pixel; with a ratio of 2 it is 6.25.
            printer->setResolution(1200);
            const QImage img = Compose();
            // Image pixels to printer dots: the printer's resolution over the screen's.
            const double k = printer->resolution() / (96.0 * std::max(1.0, devicePixelRatioF()));
            QPrinter* p = printer.get();
            const EditImageRules::TPrintPlacement place =
                EditImageRules::PlacePrint(img.size(), k, k, [p](bool ALandscape) {
                    // The page size can only be asked for the current orientation, so each
                    // question from PlacePrint really turns the page first.
                    p->setPageOrientation(ALandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
                    return QSizeF(p->pageRect(QPrinter::DevicePixel).size());
                });
            // The questions above leave the printer in whichever orientation was asked for last.
            // The chosen one is therefore set again, and before painting begins.
            printer->setPageOrientation(place.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            QPainter painter;
            if (!painter.begin(printer.get())) {
                failure = QStringLiteral("the printer did not start");
            } else {
                painter.drawImage(place.Target, img);
                painter.end();
                // Counts as handed on only after the painter has started and finished; a printer
                // that did not start leaves the close question in place.
                MarkHandedOn();
            }
        }
    } catch (const std::exception& E) {
        failure = QString::fromUtf8(E.what());
    }
    ShowProgress(false);
    // Each failure path just fills this text, so the message appears once, after the progress
    // display is gone.
    if (!failure.isEmpty())
        ShowMessageBox(LocalizeFmt(txtCantPrint, {failure}), this);
    UpdateTools();
}

// ---------------------------------------------------------------- pasting

QImage TEditImageForm::ChoosePicture(QWidget* AParent, QString& ARefusal)
{
    const QString filter = QStringLiteral(
        "Png, Jpeg, Bmp, Gif, Tiff, Ico (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.ico);;Png (*.png);;"
        "Jpeg (*.jpg *.jpeg);;Bitmap (*.bmp);;Gif (*.gif);;Tiff (*.tif *.tiff);;Ico (*.ico)");
    const QString file = OpenDialog ? OpenDialog(AParent, filter) : AskOpenFileName(AParent, filter, TFileKind::Picture);
    // A cancelled dialog or a vanished file gives a null image and leaves ARefusal untouched,
    // which lets the caller stay silent. ARefusal is there for the reason when a file exists but
    // cannot be read as a picture.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return QImage();
    QImage img;
    if (!ReadPictureFile(file, img, ARefusal))
        return QImage();
    return img;
}

void TEditImageForm::PasteImageFromFile()
{
    try {
        QString refusal;
        const QImage img = ChoosePicture(this, refusal);
        // The refusal is shown before the null check, because a refused file also comes back as a
        // null image.
        if (!refusal.isEmpty())
            ShowMessageBox(::Localize(txtCantPasteImage) + QLatin1Char('\n') + refusal, this);
        if (img.isNull())
            return;
        PasteBitmap(img);
        FEditor->update();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TEditImageForm.PasteImageFromFile "));
        ShowMessageBox(::Localize(txtCantPasteImage), this);
    }
}

void TEditImageForm::PasteBitmap(const QImage& ABitmap)
{
    // The editor asks once whether a larger picture grows the canvas, and grows it as one step.
    FEditor->PasteImage(ABitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    UpdateTools();
    UpdateImageInfo();
}

// ---------------------------------------------------------------- image information

void TEditImageForm::UpdateImageInfo()
{
    if (!FEditor || FEditImage.isNull())
        return;
    // Composing and encoding the picture competes with the window's first drawing; a new
    // capture shows first and is measured right after.
    if (!FDrawn) {
        // Notes that a measurement is still owed, so that it can be made up for once the window
        // has drawn.
        FInfoDue = true;
        return;
    }
    const QImage img = Compose();
    const int format = cmbFormat->currentIndex();
    QString folder = Cfg() ? Cfg()->GetPathTemp() : QDir::tempPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Numbers the measurements so that late results can be told apart. If 5 is still running when
    // 6 starts, the result of 5 finds FMeasureTicket at 6 and is dropped.
    const int ticket = ++FMeasureTicket;
    ++FMeasuring;
    QPointer<TEditImageForm> self(this);
    const QSize size = FEditImage.size();
    // The job works on captured copies of the picture, format, folder and size, so later edits or
    // a new choice of format do not change a running measurement.
    FSaveThread.start([self, img, format, folder, ticket, size] {
        QString ext, sizeText;
        bool ok = false;
        try {
            QDir().mkpath(folder);
            // The very writer Send uses.
            const QString file = TBitmapFHelper::SaveToTempFile(img, folder, format);
            const QFileInfo info(file);
            ext = info.suffix().toUpper();
            // Brings short suffixes to the names used in the format box.
            if (ext == QLatin1String("JPG"))
                ext = QStringLiteral("JPEG");
            if (ext == QLatin1String("TIF"))
                ext = QStringLiteral("TIFF");
            sizeText = TFileHelper::GetFileSizeStr(info.size());
            // The file served only to learn its size and suffix.
            QFile::remove(file);
            ok = true;
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TEditImageForm.UpdateImageInfo "));
        }
        if (!self)
            return;
        // Labels may only be touched in the window's own thread, so the result is queued to it.
        QMetaObject::invokeMethod(self, [self, ok, ext, sizeText, ticket, size] {
            if (!self)
                return;
            // Lowered before the ticket check, so that failed and outdated measurements are taken
            // off the count too.
            --self->FMeasuring;
            // Only the newest measurement shows.
            if (!ok || ticket != self->FMeasureTicket)
                return;
            self->lblImageFormat->setText(ext);
            self->lblImageInfo->setText(QStringLiteral(" \u00B7  %1x%2 px  \u00B7  %3").arg(size.width()).arg(size.height()).arg(sizeText));
        }, Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------- resize call-out

void TEditImageForm::BuildResizeCallout()
{
    pnlResize = new TCalloutBox(pnlBG);
    pnlResize->setObjectName(QStringLiteral("pnlResize"));
    pnlResize->SetCalloutSide(TCalloutSide::Top);
    pnlResize->SetCallout(23, 11);
    pnlResize->SetCalloutOffset(-1);
    // The pointer takes up the top of the box, so the controls below are shifted down by its
    // length.
    const int top = pnlResize->GetCalloutLength();
    pnlResize->resize(270, 178 + top);
    auto edit = [this, top](const char* AName, int AX) {
        auto* e = new QLineEdit(pnlResize);
        e->setObjectName(QString::fromLatin1(AName));
        e->setGeometry(AX, 32 + top - 14, 50, 30);
        e->setAlignment(Qt::AlignCenter);
        e->setStyleSheet(QStringLiteral("color: #333333; background: white;"));
        e->installEventFilter(this);
        return e;
    };
    edtWidth = edit("edtWidth", 40);
    edtHeight = edit("edtHeight", 179);
    for (auto [l, x] : {std::pair{QStringLiteral("lblResizeWPX"), 94}, std::pair{QStringLiteral("lblResizeHPX"), 233}}) {
        auto* px = new QLabel(QStringLiteral("px"), pnlResize);
        px->setObjectName(l);
        px->setStyleSheet(QStringLiteral("color: #999999;"));
        px->setGeometry(x, 32 + top - 10, 20, 20);
    }
    btnAspectRatio = new TSpeedBtn(pnlResize);
    btnAspectRatio->setObjectName(QStringLiteral("btnAspectRatio"));
    btnAspectRatio->SetKind(bkCustomGlyph);
    btnAspectRatio->SetGlyph(StrokeGlyph(QStringLiteral("M7 13V9a5 5 0 0 1 10 0v4M5 13h14v11H5z"), QSize(24, 28), 0xFF333333));
    btnAspectRatio->SetStaysPressed(true);
    btnAspectRatio->SetIsPressed(true);
    btnAspectRatio->setGeometry(123, 32 + top - 13, 24, 28);
    connect(btnAspectRatio, &QAbstractButton::clicked, this, [this] { btnAspectRatioClick(); });
    tbResize = new QSlider(Qt::Horizontal, pnlResize);
    tbResize->setObjectName(QStringLiteral("tbResize"));
    // The track runs in steps of equal width, not in percent: up to 100 the two agree, but 125
    // stands for 150%, 150 for 200% and 175 for 400%.
    tbResize->setRange(0, 175);
    tbResize->setGeometry(4, 72 + top, 261, 19);
    connect(tbResize, &QSlider::valueChanged, this, [this] { tbResizeChange(); });
    for (int i = 0; i < 7; ++i) {
        lblSizes[i] = new QLabel(QString::fromLatin1(MarkTexts[i]), pnlResize);
        lblSizes[i]->setObjectName(QStringLiteral("lblSize%1").arg(QString::fromLatin1(MarkTexts[i]).chopped(1)));
        lblSizes[i]->setAlignment(Qt::AlignCenter);
        // Centres each label under its mark, with 7 pixels left free at both ends of the slider.
        // Mark 100 gives 11 + 100 * 247 / 175 = 152, and the 36 pixel wide label starts at 134.
        const int x = 4 + 7 + TrackMarks[i] * (261 - 14) / 175;
        lblSizes[i]->setGeometry(x - 18, 96 + top, 36, 16);
    }
    btnResizeOk = new TBitBtn(pnlResize);
    btnResizeOk->setObjectName(QStringLiteral("btnResizeOk"));
    btnResizeOk->setGeometry(90, 126 + top, 90, 34);
    connect(btnResizeOk, &QPushButton::clicked, this, [this] { btnResizeOkClick(); });
    // textEdited fires for typing only, not for setText. The fields can therefore be filled by
    // code without one setting off the other.
    connect(edtWidth, &QLineEdit::textEdited, this, [this] { edtSizeTyping(true); });
    connect(edtHeight, &QLineEdit::textEdited, this, [this] { edtSizeTyping(false); });
}

// The colour picker is released before UpdateTools runs, because UpdateTools releases the resize
// button whenever the picker is pressed and the call-out would never open.
void TEditImageForm::btnResizeClick()
{
    // The button has toggled itself.
    btnColorPicker->SetIsPressed(false);
    UpdateTools();
    if (btnResize->GetIsPressed()) {
        FEditor->SetGraphic(TGraphic::gtNone);
        UpdateTools();
    } else {
        RestoreLastTool();
    }
}

void TEditImageForm::UpdateResizeScale()
{
    // Zero means the track stands on no mark, and then no label is darkened. The same holds while
    // the aspect ratio is unlocked, as the slider is disabled then.
    const int mark = EditImageRules::MarkOfTrack(tbResize->value());
    for (int i = 0; i < 7; ++i) {
        const bool on = FKeepAspectRatio && mark && QString::fromLatin1(MarkTexts[i]) == QString::number(mark) + QLatin1Char('%');
        lblSizes[i]->setStyleSheet(on ? QStringLiteral("color: #333333; font-size: 10px;")
                                      : QStringLiteral("color: #999999; font-size: 10px;"));
    }
}

void TEditImageForm::btnAspectRatioClick()
{
    FKeepAspectRatio = !FKeepAspectRatio;
    btnAspectRatio->SetIsPressed(FKeepAspectRatio);
    tbResize->setEnabled(FKeepAspectRatio);
    UpdateResizeScale();
}

void TEditImageForm::tbResizeChange()
{
    // The slider was moved by code; going on would overwrite the size fields, including the one
    // being typed in.
    if (FUpdatingResize)
        return;
    // The snapping below rounds to the nearest 25: 112 becomes 124 / 25 * 25 = 100, while 113
    // becomes 125.
    int v = tbResize->value();
    // Snaps to the marks while the track has the focus.
    if (tbResize->hasFocus())
        v = std::clamp((v + 12) / 25 * 25, 0, 175);
    const int p = EditImageRules::TrackPercent(v);
    if (v != tbResize->value() || v == 0) {
        // setValue calls this handler again at once, so the corrected position is written under
        // the guard.
        FUpdatingResize = true;
        tbResize->setValue(v == 0 ? 25 : v);
        FUpdatingResize = false;
    }
    UpdateResizeScale();
    edtHeight->setText(QString::number(qint64(FEditImage.height()) * p / 100));
    edtWidth->setText(QString::number(qint64(FEditImage.width()) * p / 100));
}

void TEditImageForm::edtSizeTyping(bool AWidth)
{
    QLineEdit* own = AWidth ? edtWidth : edtHeight;
    QLineEdit* other = AWidth ? edtHeight : edtWidth;
    // An empty field only disables OK; the other field keeps its number until something is typed.
    btnResizeOk->setEnabled(!own->text().isEmpty());
    if (!btnAspectRatio->GetIsPressed() || own->text().isEmpty())
        return;
    const int side = AWidth ? FEditImage.width() : FEditImage.height();
    const int otherSide = AWidth ? FEditImage.height() : FEditImage.width();
    const int v = EditImageRules::ResizeValue(own->text(), side);
    // Leaves the other field alone when the text gives no usable size, and keeps a zero side out
    // of the divisions below.
    if (v < 0 || side <= 0)
        return;
    FUpdatingResize = true;
    tbResize->setValue(std::max(int(double(v) / side * 100), 15));
    FUpdatingResize = false;
    UpdateResizeScale();
    // In an 800x600 picture, typing 400 as the width gives 400 * 600 / 800 = 300 as the height;
    // fractions are dropped.
    other->setText(QString::number(qint64(v) * otherSide / side));
}

void TEditImageForm::btnResizeOkClick()
{
    FCanClose = false;
    const int M = CanvasMax;
    int w = EditImageRules::ResizeValue(edtWidth->text(), FEditImage.width());
    int h = EditImageRules::ResizeValue(edtHeight->text(), FEditImage.height());
    if (w <= 0 || h <= 0)
        return;
    if (btnAspectRatio->GetIsPressed()) {
        // Only the longer side is cut to the limit, and edtSizeTyping then works out the other
        // field, which is read back. A 4000x2000 picture asked to become 20000x10000 ends at
        // 16384x8192.
        if (w >= h && w > M) {
            edtWidth->setText(QString::number(M));
            edtSizeTyping(true);
            w = M;
            h = edtHeight->text().toInt();
        } else if (w < h && h > M) {
            edtHeight->setText(QString::number(M));
            edtSizeTyping(false);
            h = M;
            w = edtWidth->text().toInt();
        }
    } else {
        // With the ratio unlocked each side is limited on its own, and the fields show what is
        // really applied.
        w = std::min(w, M);
        h = std::min(h, M);
        edtWidth->setText(QString::number(w));
        edtHeight->setText(QString::number(h));
    }
    FEditor->ResizeImage(QSize(w, h));
    UpdateTools();
    UpdateImageInfo();
}
