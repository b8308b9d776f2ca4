// The latest uploads of the menu window: the list's items, their hover marks and commands.
#include "Pixaroon.UI.MenuForm.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Utils.Logger.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

// Fills the menu's list of latest uploads, paints its rows and turns pointer positions into
// commands. A refresh rebuilds FItems and the list rows in step, so a row number is also the index
// of its entry there, for the painter and the commands alike. Mouse moves store the hovered row
// and x and make that row current; ItemMarks derives the painted bands from the stored values,
// while a click acts on the current row by its own x. The upload callbacks drive the progress area
// and reload the list after a successful upload.
constexpr int ItemHeight = 56;
constexpr int MaxItems = 51; // indexes 0 to 50
// Click and hover bands, in the list's own coordinates (bounds included).
constexpr int CopyFrom = 175, CopyTo = 400;
// The bounds leave gaps on purpose-neutral ground: a click at x 61 to 64 or 166 to 174 starts no
// command.
constexpr int EditFrom = 65, EditTo = 165;
constexpr int OpenFrom = 0, OpenTo = 60;

bool InBand(int X, int AFrom, int ATo) { return X >= AFrom && X <= ATo; }

// A thumbnail name from the history file names a file of the history folder, nothing else.
bool SafeThumbName(const QString& AName)
{
    // Both kinds of slash are refused on every platform, and two dots in a row anywhere, so a name
    // like "a..b.png" also gets no icon.
    return !AName.isEmpty() && !AName.contains(QLatin1Char('/')) && !AName.contains(QLatin1Char('\\')) &&
           AName != QLatin1String(".") && !AName.contains(QStringLiteral(".."));
}

// Draws from the form's FItems instead of the model's data, so the index passed in serves only for
// its row number.
class THistoryDelegate : public QStyledItemDelegate {
public:
    explicit THistoryDelegate(TMenuForm* AForm) : QStyledItemDelegate(AForm), FForm(AForm) {}

    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex&) const override
    {
        return QSize(AOption.rect.width(), ItemHeight);
    }

    void paint(QPainter* P, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        const int row = AIndex.row();
        const auto& items = FForm->HistoryItems();
        // Guards against a row that has no entry in FItems, as the two are filled and cleared in
        // separate steps.
        if (row < 0 || row >= int(items.size()))
            return;
        const THistoryMenuItem& item = items[size_t(row)];
        const TMenuForm::TMarks marks = FForm->ItemMarks(row);
        const QRect r = AOption.rect;
        P->save();
        P->setRenderHint(QPainter::Antialiasing);
        P->fillRect(r, QColor(0xFE, 0xFE, 0xFE));
        P->setPen(QColor(0xEE, 0xEE, 0xEE));
        P->drawLine(r.bottomLeft(), r.bottomRight());
        const QRect icon(r.left() + 10, r.top() + 10, 36, 36);
        if (!item.Icon.isNull())
            P->drawPixmap(icon, item.Icon.scaled(icon.size() * item.Icon.devicePixelRatio(), Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation));
        QFont f = AOption.font;
        f.setPixelSize(13);
        P->setFont(f);
        P->setPen(QColor(0x44, 0x44, 0x44));
        P->drawText(QRect(r.left() + 56, r.top() + 9, r.width() - 90, 19), Qt::AlignLeft | Qt::AlignVCenter, item.Age);
        f.setPixelSize(11);
        P->setFont(f);
        P->setPen(QColor(0xAA, 0xAA, 0xAA));
        P->drawText(QRect(r.left() + 56, r.top() + 29, r.width() - 90, 17), Qt::AlignLeft | Qt::AlignVCenter, item.Size);
        if (marks.Link)
            PaintLinkGlyph(P, QRect(r.right() - 34, r.top() + 12, 32, 33), QStringLiteral("#AAAAAA"));
        f.setPixelSize(13);
        f.setBold(true);
        P->setFont(f);
        // The bands are painted last because they have to cover the age and size texts already
        // drawn.
        if (marks.Open)
            PaintBand(P, QRect(r.left() + 65, r.top() + 8, 131, r.height() - 16), ::Localize(txtEdit), false);
        if (marks.Selected)
            PaintBand(P, QRect(r.right() - 187, r.top() + 8, 187, r.height() - 16), ::Localize(txtCopyLink), true);
        P->restore();
    }

private:
    static void PaintLinkGlyph(QPainter* P, const QRect& ARect, const QString& AColor)
    {
        PaintShellGlyph(*P, QStringLiteral("link"), AColor, ARect.topLeft());
    }

    static void PaintBand(QPainter* P, const QRect& ARect, const QString& AText, bool AWithLink)
    {
        P->setPen(QColor(0x13, 0x7F, 0xB8));
        P->setBrush(QColor(0x3D, 0xA9, 0xE2));
        // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp
        // under antialiasing.
        P->drawRoundedRect(QRectF(ARect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        P->setPen(Qt::white);
        QRect text = ARect;
        if (AWithLink) {
            PaintLinkGlyph(P, QRect(ARect.right() - 34, ARect.top() + (ARect.height() - 33) / 2, 32, 33),
                           QStringLiteral("#FFFFFF"));
            // Centres the caption in the space left of the link picture: a band 187 wide leaves
            // 153 for the text.
            text.setRight(ARect.right() - 34);
        }
        P->drawText(text, Qt::AlignCenter, AText);
    }

    TMenuForm* FForm;
};

} // namespace

void InstallHistoryDelegate(TMenuForm* AForm)
{
    // The view does not take ownership of a delegate; the form, passed as its parent, deletes it.
    AForm->lbHistory->setItemDelegate(new THistoryDelegate(AForm));
}

QString TMenuForm::AgeText(double ADateTime, double ANow)
{
    // Whole units of the absolute difference, counted in milliseconds so that 60 minutes are 60.
    const qint64 ms = qint64(std::llround(std::fabs(ANow - ADateTime) * 86400000.0));
    // Each unit is truncated from the full difference, not from the remainder of the larger one:
    // 119 minutes give h = 1 and d = 0.
    const qint64 m = ms / 60000, h = ms / 3600000, d = ms / 86400000;
    // The limits let the smaller unit run one step further: 60 minutes still read as minutes and
    // 61 as 1 hour; 24 hours read as hours and 25 as 1 day. A date in the future reads like one
    // equally far in the past.
    if (m < 61)
        return LocalizeFmt(txtMinutesAgo, {int(m)});
    if (h < 25)
        return LocalizeFmt(txtHoursAgo, {int(h)});
    return LocalizeFmt(txtDaysAgo, {int(d)});
}

void TMenuForm::RefreshHistoryList()
{
    const TRef<IPixaroon> engine = PXNEngine.get();
    if (engine)
        engine->ExtractHistoryIcons();
    // Painting stays off until the rows and FItems match again. The catch below does not rethrow,
    // so a std::exception while building still reaches the line that turns painting back on, and
    // the rows built so far remain.
    lbHistory->setUpdatesEnabled(false);
    lbHistory->clear();
    // Destroys the entries, so a pointer obtained from SelectedItem must not be kept across a
    // refresh.
    FItems.clear();
    FHoverRow = -1;
    try {
        if (const TRef<IUploadHistory> history = engine ? engine->GetHistory() : nullptr) {
            const int count = qMin(history->Count(), MaxItems);
            for (int i = 0; i < count; ++i)
                BuildHistoryMenuItem(i);
        }
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TMenuForm.RefreshHistoryList "));
    }
    lbHistory->setUpdatesEnabled(true);
    lbHistory->scrollToTop();
}

void TMenuForm::BuildHistoryMenuItem(int AIndex)
{
    const TRef<IPixaroon> engine = PXNEngine.get();
    const TRef<IUploadHistory> history = engine ? engine->GetHistory() : nullptr;
    if (!history || AIndex < 0 || AIndex > history->Count() - 1)
        return;
    THistoryMenuItem item;
    item.Rec = history->GetItem(AIndex);
    // A missing record adds neither an entry nor a row, so later ones move up: if record 2 is
    // null, record 3 becomes row 2. Rows therefore index FItems, not the history.
    if (!item.Rec)
        return;
    // The age is computed once here and stays as it is until the next refresh.
    item.Age = AgeText(item.Rec->GetDateTime(), Now());
    const QString suffix = QFileInfo(item.Rec->GetOrigName()).suffix();
    // Only the last suffix counts: "shot.png" gives ".PNG" and "a.tar.gz" gives ".GZ".
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
    item.Size = QStringLiteral("%1   %2").arg(TFileHelper::GetFileSizeStr(item.Rec->GetSize()), ext);
    const QString thumb = item.Rec->GetThumb();
    // Decided by the name alone, so a picture whose thumbnail file is missing can still be edited.
    item.IsImage = !thumb.startsWith(QLatin1Char('_'));
    if (SafeThumbName(thumb)) {
        const TRef<IConfig> cfg = PXNConfig.get();
        const QString path = QDir(cfg ? cfg->GetPathAppData() : QString()).filePath(QStringLiteral("History/") + thumb);
        QImage picture;
        if (QFileInfo(path).isFile() && picture.load(path))
            item.Icon = QPixmap::fromImage(picture.scaled(QSize(36, 36) * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
        // Makes the scaled pixels count as logical size: at ratio 2 a 200 x 100 picture is stored
        // as 72 x 36 pixels and measures 36 x 18. A null pixmap is left unchanged.
        item.Icon.setDevicePixelRatio(devicePixelRatioF());
    }
    FItems.push_back(std::move(item));
    // Constructing the item with the list as parent appends it there and gives the list ownership.
    auto* li = new QListWidgetItem(lbHistory);
    li->setSizeHint(QSize(0, ItemHeight));
    li->setText(FItems.back().Age);
}

// At x = 200 the hovered row has Selected set and Link cleared, since the copy band brings its own
// link picture; at x = 100 a picture row has Open and Link set. Rows that are not hovered show
// just the link.
TMenuForm::TMarks TMenuForm::ItemMarks(int ARow) const
{
    TMarks marks;
    const bool hovered = ARow == FHoverRow && FHoverRow >= 0;
    marks.Selected = hovered && InBand(FHoverX, CopyFrom, CopyTo);
    const bool image = FHoverRow >= 0 && FHoverRow < int(FItems.size()) && FItems[size_t(FHoverRow)].IsImage;
    marks.Open = image && hovered && InBand(FHoverX, EditFrom, EditTo);
    marks.Link = !hovered || !InBand(FHoverX, CopyFrom, CopyTo);
    return marks;
}

void TMenuForm::HistoryMouseMove(const QPoint& APos)
{
    QListWidgetItem* it = lbHistory->itemAt(APos);
    // Over empty space the last hovered row keeps its marks and stays current.
    if (!it)
        return;
    FHoverRow = lbHistory->row(it);
    FHoverX = APos.x();
    lbHistory->setCurrentRow(FHoverRow); // hovering selects
    // A move within one row changes no selection but can change the band, so the repaint is
    // requested explicitly.
    lbHistory->viewport()->update();
}

void TMenuForm::HistoryMouseLeave()
{
    FHoverRow = -1;
    FHoverX = -1;
    // With no current row SelectedItem returns null, and the commands do nothing until a row is
    // selected again.
    lbHistory->setCurrentRow(-1);
    lbHistory->viewport()->update();
}

// The pointer refers into FItems and is null when no row is current, which each caller checks.
THistoryMenuItem* TMenuForm::SelectedItem()
{
    const int row = lbHistory->currentRow();
    return row >= 0 && row < int(FItems.size()) ? &FItems[size_t(row)] : nullptr;
}

void TMenuForm::HistoryClick(const QPoint& APos)
{
    // Covers a click that no hover came before. The row under it is selected only away from the
    // edges: in a viewport 300 high, y must be 11 to 243.
    if (!SelectedItem()) {
        QListWidgetItem* it = lbHistory->itemAt(APos);
        if (it && APos.y() > 10 && APos.y() + ItemHeight < lbHistory->viewport()->height())
            lbHistory->setCurrentItem(it);
    }
    THistoryMenuItem* item = SelectedItem();
    if (!item)
        return;
    if (InBand(APos.x(), CopyFrom, CopyTo))
        CopyHistoryLink();
    else if (InBand(APos.x(), EditFrom, EditTo)) {
        if (item->IsImage)
            EditHistoryItem();
    } else if (InBand(APos.x(), OpenFrom, OpenTo))
        OpenHistoryItem();
}

void TMenuForm::CopyHistoryLink()
{
    THistoryMenuItem* item = SelectedItem();
    if (!item)
        return;
    const QString url = item->Rec->GetURL();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(url);
    if (const TRef<IPXNNotificationService> n = PlatformService<IPXNNotificationService>())
        n->ShowNotification(::Localize(txtHistoryUrlCopied), url, QString(), 0);
    hide();
}

void TMenuForm::EditHistoryItem()
{
    THistoryMenuItem* item = SelectedItem();
    if (!item)
        return;
    const QString url = item->Rec->GetURL();
    // Only a web link reaches the engine; the menu hides either way.
    if (const TRef<IPixaroon> engine = PXNEngine.get(); engine && IsWebLink(url))
        engine->PublishImageFromWeb(url);
    hide();
}

void TMenuForm::OpenHistoryItem()
{
    THistoryMenuItem* item = SelectedItem();
    if (!item)
        return;
    const QString im = item->Rec->GetCodeIM();
    // Prefers the record's IM code and falls back to its URL when that is empty. Unlike copying
    // and editing, this does not hide the menu itself.
    OpenWebLink(im.isEmpty() ? item->Rec->GetURL() : im);
}

// ---------------------------------------------------------------- upload progress

void TMenuForm::OperationExecute(TOperation* AOperation)
{
    if (!IsUploadOperation(AOperation))
        return;
    pbCurrent->setValue(0);
    lblUploadingCount->clear();
    loUploadCurrent->show();
    update();
}

void TMenuForm::OperationStateChange(TOperation* AOperation, const QString&, const QString& AInfo, int)
{
    if (!IsUploadOperation(AOperation))
        return;
    // The cast is unchecked and relies on the IsUploadOperation test above, which must stay in
    // front of it.
    auto* web = static_cast<TWebOperation*>(AOperation);
    // The value comes from the operation itself, not from the progress argument, and is clamped:
    // 104 shows as 100.
    pbCurrent->setValue(qBound(0, AOperation->GetProgress(), 100));
    if (web->GetProgressCount() != 0)
        lblUploadingCount->setText(LocalizeFmt(txtProgressOf, {TFileHelper::GetFileSizeStr(web->GetProgressCount()),
                                                               TFileHelper::GetFileSizeStr(web->GetProgressMax())}));
    else
        lblUploadingCount->setText(AInfo);
}

void TMenuForm::OperationComplete(TOperation* AOperation, int AExitCode)
{
    if (!IsUploadOperation(AOperation))
        return;
    // The progress area goes away after a failure too; only exit code 0 reloads the list, which
    // also clears the hover and scrolls to the top.
    loUploadCurrent->hide();
    if (AExitCode == 0)
        RefreshHistoryList();
}
