/*
 * Shows the files and folders to be uploaded, lets the user choose between one archive and
 * separate links, and builds the upload request. Names from SetFiles and from drops both pass
 * through AddFiles, which filters them, skips duplicates and gets their sizes. The list widget is
 * the only store: FileList reads the names back for the other methods. Changes to the list, the
 * folder or the server end in UpdatePublishAs, which sets the Send button and the choices that
 * Send later reads. Folder sizes are summed on a pool thread and written into the list by a call
 * queued to the window's thread.
 */
#include "Pixaroon.UI.EditFileListForm.h"
#include "Pixaroon.Utils.SysUtils.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Utils.Edit.Time.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Utils.Logger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

constexpr int ItemHeight = 40;
constexpr int FilesWidth = 590;
constexpr int FilesHeight = 362;
// The size text is kept in the item beside its name; for a folder it is empty until MeasureFolder
// has answered.
constexpr int SizeRole = Qt::UserRole + 1;

// Folders and files compare by their canonical path, letter case included: two names that
// differ only in case are two files here.
QString CanonicalPath(const QString& APath)
{
    const QFileInfo fi(APath);
    // Links are resolved, so a link and its target count as the same file. The canonical path is
    // empty for something that does not exist; the absolute path then stands in.
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

// Paints an entry as name, size and delete mark. The mark is only a drawing: its clicks are
// recognised in the form's event filter, through the same DeleteMarkRect.
class TFileItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex&) const override
    {
        return QSize(AOption.rect.width(), ItemHeight);
    }

    void paint(QPainter* P, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        const QRect r = AOption.rect;
        const bool hot = AOption.state & QStyle::State_Selected;
        P->save();
        P->setRenderHint(QPainter::Antialiasing);
        P->fillRect(r, hot ? QColor(0xEE, 0xF5, 0xFC) : QColor(0xFF, 0xFF, 0xFF));
        P->setPen(QColor(0xE4, 0xE4, 0xE4));
        P->drawLine(r.bottomLeft(), r.bottomRight());
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(13);
        P->setFont(f);
        const QString size = AIndex.data(SizeRole).toString();
        const int sizeWidth = QFontMetrics(f).horizontalAdvance(size) + 12;
        const QRect mark = TUploadFilesForm::DeleteMarkRect(r);
        P->setPen(QColor(0x33, 0x33, 0x33));
        // Name and size meet without overlapping. In a row 590 wide the mark starts at 559; with a
        // size column of 72 the name gets 463 points from 12 on, and the size starts at 475. A
        // longer name is shortened in the middle, which keeps the start of the path and the end of
        // the file name.
        const QRect text(r.left() + 12, r.top(), mark.left() - r.left() - 24 - sizeWidth, r.height());
        P->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(f).elidedText(AIndex.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, text.width()));
        P->setPen(QColor(0x99, 0x99, 0x99));
        P->drawText(QRect(mark.left() - 12 - sizeWidth, r.top(), sizeWidth, r.height()), Qt::AlignVCenter | Qt::AlignRight,
                    size);
        // The delete mark: a grey disc with a white cross.
        P->setPen(Qt::NoPen);
        // The disc turns red on the selected row, which is the one under the pointer.
        P->setBrush(hot ? QColor(0xE2, 0x49, 0x42) : QColor(0xBB, 0xBB, 0xBB));
        P->drawEllipse(QRectF(mark).adjusted(0.5, 0.5, -0.5, -0.5));
        P->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Insets of 5.5 in a mark of 20 leave a cross 9 points wide.
        const QRectF c = QRectF(mark).adjusted(5.5, 5.5, -5.5, -5.5);
        P->drawLine(c.topLeft(), c.bottomRight());
        P->drawLine(c.topRight(), c.bottomLeft());
        P->restore();
    }
};

} // namespace

TUploadFilesForm::TUploadFilesForm(QWidget* AOwner) : TCustomEditForm(AOwner)
{
    setObjectName(QStringLiteral("UploadFilesForm"));
    setAcceptDrops(true); // drops anywhere on the window add files
    lblCaption = MakeTitleLabel(QSize(550, 38));

    loPublishAs = new QWidget(pnlBottom);
    loPublishAs->setObjectName(QStringLiteral("loPublishAs"));
    loPublishAs->resize(196, 36);
    lblPublishAs = new QLabel(loPublishAs);
    lblPublishAs->setObjectName(QStringLiteral("lblPublishAs"));
    lblPublishAs->hide();
    // Both radio buttons have the same parent, which makes them exclusive in Qt: checking one
    // clears the other.
    rbZipArchive = new QRadioButton(loPublishAs);
    rbZipArchive->setObjectName(QStringLiteral("rbZipArchive"));
    rbZipArchive->setGeometry(0, 8, 89, 19);
    rbLinksGroup = new QRadioButton(loPublishAs);
    rbLinksGroup->setObjectName(QStringLiteral("rbLinksGroup"));
    rbLinksGroup->setGeometry(95, 8, 95, 19);
    for (QRadioButton* b : {rbZipArchive, rbLinksGroup})
        b->setStyleSheet(QStringLiteral("color: #ececec;"));

    loFiles = new QWidget(pnlBody);
    loFiles->setObjectName(QStringLiteral("loFiles"));
    auto* v = new QVBoxLayout(loFiles);
    v->setContentsMargins(0, 10, 0, 0);
    v->setSpacing(10);
    lbFiles = new QListWidget(loFiles);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setItemDelegate(new TFileItemDelegate(lbFiles));
    lbFiles->setMouseTracking(true);
    lbFiles->viewport()->setMouseTracking(true);
    // A list view gets its mouse events on the viewport, so the filter and the tracking of moves
    // without a button belong there.
    lbFiles->viewport()->installEventFilter(this);
    lbFiles->setFocusPolicy(Qt::NoFocus);
    lbFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbFiles->setStyleSheet(QStringLiteral("QListWidget { background: #ffffff; border: 1px solid #41444c; }"));
    v->addWidget(lbFiles, 1);
    dtFiles = new QLabel(loFiles);
    dtFiles->setObjectName(QStringLiteral("dtFiles"));
    dtFiles->setFixedHeight(66);
    dtFiles->setAlignment(Qt::AlignCenter);
    dtFiles->setWordWrap(true);
    dtFiles->setStyleSheet(QStringLiteral("QLabel { color: #9a9da5; border: 2px dashed #5a5e68; border-radius: 6px; }"));
    v->addWidget(dtFiles);
    v->addSpacing(10);
    loFiles->setGeometry(int(FPosX), 0, FilesWidth, FilesHeight);
    // One connection is enough, as either choice flips this button. UpdatePublishAs may itself
    // check a button and so be entered again; the inner call finds the state already set, and
    // setting it again emits nothing.
    connect(rbZipArchive, &QRadioButton::toggled, this, [this] { UpdatePublishAs(); });
    resize(900, 500);
}

void TUploadFilesForm::AfterConstruction()
{
    TCustomEditForm::AfterConstruction();
    resize(900, 500);
    // The side margin that PanelsResized keeps free at the left and right of the list; AddFiles
    // replaces it when it has placed the list.
    FPosX = 80;
    UpdatePublishAs();
}

void TUploadFilesForm::Localize()
{
    TCustomEditForm::Localize();
    lblCaption->setText(::Localize(txtFilesUploading));
    lblPublishAs->setText(::Localize(txtPublishAs));
    rbZipArchive->setText(::Localize(txtZipArchive));
    rbLinksGroup->setText(::Localize(txtGallery));
    // Widths follow from the texts, so the buttons are fitted after the texts are set and before
    // the second one is moved beside the first.
    FitChoices();
    rbLinksGroup->move(rbZipArchive->width() + 6, rbLinksGroup->y());
    UpdatePublishAs();
}

QStringList TUploadFilesForm::FileList() const
{
    QStringList l;
    for (int i = 0; i < lbFiles->count(); ++i)
        l << lbFiles->item(i)->text();
    return l;
}

QString TUploadFilesForm::GetFiles() const
{
    QString s;
    // Every name ends with a line break, the last one too; an empty list gives an empty string.
    for (const QString& f : FileList())
        s += f + QLatin1Char('\n');
    return s;
}

QString TUploadFilesForm::SizeText(int ARow) const
{
    // A row outside the list has no item and gives an empty text.
    const QListWidgetItem* it = lbFiles->item(ARow);
    return it ? it->data(SizeRole).toString() : QString();
}

void TUploadFilesForm::SetFiles(const QString& AFiles)
{
    lbFiles->clear();
    AddFiles(AFiles);
}

// Appends to the list. Relative names, missing paths, special files and entries already listed are
// skipped without a message, and the list is widened if a new name needs it.
void TUploadFilesForm::AddFiles(const QString& AFiles)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    const QFontMetrics fm(f);
    const int listWidth = lbFiles->width() > 0 ? lbFiles->width() : FilesWidth;
    // How many points the longest new name needs beyond the present width.
    int extra = 0;
    QSet<QString> known;
    for (const QString& p : FileList())
        known.insert(CanonicalPath(p));
    lbFiles->setUpdatesEnabled(false);
    for (const QString& token : SplitFileNames(AFiles)) {
        if (!token.startsWith(QLatin1Char('/')))
            continue; // never read against the working folder
        const QFileInfo fi(token);
        // Something that exists but is neither a file nor a folder, such as a FIFO or a device, is
        // left out.
        if (!fi.exists() || (!fi.isFile() && !fi.isDir()))
            continue;
        const QString canonical = CanonicalPath(token);
        if (known.contains(canonical))
            continue;
        known.insert(canonical);
        const int w = fm.horizontalAdvance(token);
        // With a list 590 wide, 470 are free for the name: one of 700 sets extra to 230. A
        // following one of 650 is below 230 + 470 and changes nothing.
        if (w > extra + listWidth - 120)
            extra = w - (listWidth - 120);
        // Giving the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(token, lbFiles);
        item->setSizeHint(QSize(0, ItemHeight));
        if (fi.isFile()) {
            item->setData(SizeRole, TFileHelper::GetFileSizeStr(token));
        } else {
            item->setData(SizeRole, QString());
            MeasureFolder(token); // a large folder is summed off the window's thread
        }
    }
    const int inner = width() - contentsMargins().left() - contentsMargins().right() - 20;
    // An extra of 230 asks for 820, which fits a window of 900 without margins, where 880 is the
    // limit. If all names fit, the width stays as it is.
    if (extra > 0)
        PlaceFiles(qMax(FilesWidth, qMin(extra + listWidth, inner)));
    else
        PlaceFiles(loFiles->width());
    lbFiles->setUpdatesEnabled(true);
    // The margin follows the list, so the next PanelsResized works from the new place.
    FPosX = loFiles->x();
    UpdatePublishAs();
}

void TUploadFilesForm::MeasureFolder(const QString& APath)
{
    // The window may be closed while the folder is still being summed; the pointer is tested only
    // back on the window's thread.
    QPointer<TUploadFilesForm> self(this);
    QThreadPool::globalInstance()->start([self, APath] {
        QString text;
        // An exception leaving a pool task would end the program. It is logged instead, and the
        // size stays blank.
        try {
            text = TDirectoryHelper::GetFilesSizeStr(APath);
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TUploadFilesForm.MeasureFolder "));
            return;
        }
        // Widgets may only be touched on the main thread, so the result is queued to the
        // application object, which lives there and may outlast the form.
        QMetaObject::invokeMethod(qApp, [self, APath, text] {
            if (!self)
                return;
            // The entry is searched by its name, because rows may have been deleted or shifted in
            // the meantime. If it is gone, the result is dropped.
            for (int i = 0; i < self->lbFiles->count(); ++i)
                if (self->lbFiles->item(i)->text() == APath)
                    self->lbFiles->item(i)->setData(SizeRole, text);
        }, Qt::QueuedConnection);
    });
}

void TUploadFilesForm::PlaceFiles(int AWidth)
{
    const int inner = pnlBody->width() > 0 ? pnlBody->width() : width();
    // The height follows the panel between 120 and 362: a panel of 300 is filled, while in one of
    // 420 the list gets 362 and starts 29 below the top.
    const int h = qMin(FilesHeight, qMax(120, pnlBody->height()));
    loFiles->setGeometry((inner - AWidth) / 2, qMax(0, (pnlBody->height() - h) / 2), AWidth, h);
}

void TUploadFilesForm::PanelsResized()
{
    TCustomEditForm::PanelsResized();
    // At a width of 900 without margins and with FPosX 80, 740 are free and the list gets its full
    // 590. At 700 only 540 are left, and the next step lets the list grow into the side margins as
    // far as the panel allows.
    const int w = qMin(FilesWidth, int(width() - contentsMargins().left() - contentsMargins().right() - 2 * FPosX));
    if (w > 0)
        PlaceFiles(qMax(w, qMin(FilesWidth, pnlBody->width())));
    CentreInTop(lblCaption);
    PlacePublishAs();
}

void TUploadFilesForm::PlacePublishAs()
{
    // Between the folder's time field and the Send button, centred.
    const int left = edtLastFolderTimeLeft->isVisible() ? edtLastFolderTimeLeft->geometry().right() + 6
                                                         : edtLastFolderTimeLeft->x();
    const int right = btnSend->x() - 5;
    // With 400 points between the two and a panel of 196, the offset is 102. If the room is too
    // small the offset is 0 and the panel starts at the left limit.
    loPublishAs->move(left + qMax(0, (right - left - loPublishAs->width()) / 2),
                      (pnlBottom->height() - loPublishAs->height()) / 2);
}

bool TUploadFilesForm::HasFolder() const
{
    // Asks the disk on each call, so a folder removed since it was listed no longer counts.
    for (const QString& p : FileList()) {
        const QFileInfo fi(p);
        if (!fi.isFile() && fi.isDir())
            return true;
    }
    return false;
}

void TUploadFilesForm::FitChoices()
{
    // Each choice as wide as its text needs; the pair side by side in their panel.
    rbZipArchive->resize(std::max(89, rbZipArchive->sizeHint().width()), std::max(19, rbZipArchive->sizeHint().height()));
    // The fixed numbers are minimum sizes; a longer translation widens its button.
    rbLinksGroup->resize(std::max(95, rbLinksGroup->sizeHint().width()), rbZipArchive->height());
    // Widths of 120 and 95 with the gap of 6 make 221; the smallest pair makes 190 and keeps the
    // panel at 196.
    loPublishAs->resize(std::max(196, rbZipArchive->width() + 6 + rbLinksGroup->width()), loPublishAs->height());
    PlacePublishAs();
}

// Brings the button, the hint and the choices in line with the list and the server. It has to run
// after each change of these, and a repeated call does no harm.
void TUploadFilesForm::UpdatePublishAs()
{
    const int n = lbFiles->count();
    btnSend->setEnabled(n > 0);
    loPublishAs->setEnabled(n > 0);
    PlacePublishAs();
    // A folder goes out as its archive holds it: said where the files are listed.
    const bool folder = HasFolder();
    dtFiles->setText(folder ? ::Localize(txtDropFilesHere) + QLatin1Char('\n') + ::Localize(txtFolderLinksLeftOut)
                            : ::Localize(txtDropFilesHere));
    // Index 0 is the built-in server; -1, no selection, is treated the same way.
    const bool builtIn = cmbServer->currentIndex() <= 0;
    // Puts the links choice first and the archive second. The text is set before the fitting,
    // since the positions depend on the new widths.
    auto singleOrGallery = [this](int ACount) {
        rbLinksGroup->setText(::Localize(ACount == 1 ? txtOriginal : txtGallery));
        FitChoices();
        rbLinksGroup->move(0, rbLinksGroup->y());
        rbZipArchive->move(rbLinksGroup->width() + 6, rbZipArchive->y());
    };
    auto zipOnly = [this] {
        // The archive is checked before the other choice is hidden, so a hidden button is never
        // the one left checked here.
        rbZipArchive->setChecked(true);
        rbLinksGroup->hide();
        rbZipArchive->move((loPublishAs->width() - rbZipArchive->width()) / 2, rbZipArchive->y());
    };
    // On another server the number of entries decides: one goes out as a link, even if the user
    // checks the archive, and two or more as an archive. An empty list leaves the choices as they
    // were.
    if (!builtIn) {
        if (n == 1) {
            singleOrGallery(1);
            rbLinksGroup->setChecked(true);
            rbLinksGroup->show();
        } else if (n >= 2) {
            zipOnly();
        }
        return;
    }
    // On the built-in server a folder leaves only the archive; otherwise both choices are offered.
    if (folder) {
        zipOnly();
        return;
    }
    rbLinksGroup->show();
    if (n >= 1)
        singleOrGallery(n);
}

void TUploadFilesForm::cmbFolderChange()
{
    TCustomEditForm::cmbFolderChange();
    // The choices are placed by the folder's time field, so they are placed again after the
    // inherited handler.
    UpdatePublishAs();
}

void TUploadFilesForm::cmbFolderChangeTracking()
{
    TCustomEditForm::cmbFolderChangeTracking();
    UpdatePublishAs();
}

void TUploadFilesForm::cmbServerChange()
{
    TCustomEditForm::cmbServerChange();
    // An archive on another server cannot be protected: no password offered there.
    const bool builtIn = cmbServer->currentIndex() <= 0;
    chkPasswordProtection->setVisible(builtIn);
    edtPassword->setVisible(builtIn);
    UpdatePublishAs();
}

void TUploadFilesForm::LoadSettings()
{
    TCustomEditForm::LoadSettings();
    const TRef<IConfig> cfg = PXNConfig.get();
    const bool pack = cfg && cfg->GetLastPackFiles();
    // A links choice that is hidden cannot be taken, whatever was stored. Without settings,
    // packing counts as off.
    if (pack || rbLinksGroup->isHidden())
        rbZipArchive->setChecked(true);
    else
        rbLinksGroup->setChecked(true);
}

// Answers false, with nothing sent, for an empty list or when the settings or the engine are
// absent. True means that the request was handed to the engine, not that the upload has succeeded.
bool TUploadFilesForm::Send()
{
    const QStringList files = FileList();
    if (files.isEmpty())
        return false;
    const TRef<IConfig> cfg = PXNConfig.get();
    const TRef<IPixaroon> engine = PXNEngine.get();
    if (!cfg || !engine)
        return false;
    TRef<TUploadFile> request = Create<TUploadFile>(GetServer(), edtCaption->text(), JoinFileNames(files),
                                                    QStringLiteral("image/jpeg"), QString(), GetExpireDays(),
                                                    GetFolder(), GetPassword(), FPublishURL);
    // The links choice counts only while it is shown.
    request->SetNeedExtract(rbLinksGroup->isChecked() && !rbLinksGroup->isHidden());
    engine->UploadFiles(TRef<IUploadFile>(request.get()));
    // Remembered for two or more entries only, so that sending a single one does not change the
    // choice for later groups.
    if (files.size() >= 2)
        cfg->SetLastPackFiles(rbZipArchive->isChecked());
    cfg->SetLastFolderTimeLeft(GetFolderMinutes());
    return true;
}

QRect TUploadFilesForm::DeleteMarkRect(const QRect& AItem)
{
    // Used for both painting and clicking. For a row of 590 by 40 at 0,0 this is the square of 20
    // at 559,10.
    return QRect(AItem.right() - 30, AItem.top() + (AItem.height() - 20) / 2, 20, 20);
}

void TUploadFilesForm::DeleteEntry(int ARow)
{
    if (ARow < 0 || ARow >= lbFiles->count())
        return;
    // takeItem only removes the item and hands over its ownership, so it has to be deleted here.
    delete lbFiles->takeItem(ARow);
    UpdatePublishAs();
}

bool TUploadFilesForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == lbFiles->viewport()) {
        if (AEvent->type() == QEvent::MouseMove) {
            // Hovering selects; the delete mark acts on the hovered entry.
            QListWidgetItem* it = lbFiles->itemAt(static_cast<QMouseEvent*>(AEvent)->position().toPoint());
            // Over the empty part of the list there is no item, and the selection is cleared as
            // well.
            lbFiles->setCurrentItem(it);
            if (!it)
                lbFiles->clearSelection();
        } else if (AEvent->type() == QEvent::Leave) {
            lbFiles->setCurrentItem(nullptr);
            lbFiles->clearSelection();
        } else if (AEvent->type() == QEvent::MouseButtonPress) {
            const QPoint p = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
            if (QListWidgetItem* it = lbFiles->itemAt(p)) {
                if (DeleteMarkRect(lbFiles->visualItemRect(it)).contains(p)) {
                    DeleteEntry(lbFiles->row(it));
                    // The item no longer exists, so the press must not travel on to the list.
                    return true;
                }
            }
        }
    }
    return TCustomEditForm::eventFilter(AObject, AEvent);
}

namespace {

// Takes files and folders alike, provided they are local and exist at this moment.
QStringList DroppedPaths(const QMimeData* AData)
{
    QStringList paths;
    if (AData && AData->hasUrls())
        for (const QUrl& u : AData->urls())
            if (u.isLocalFile() && QFileInfo::exists(u.toLocalFile()))
                paths << u.toLocalFile();
    return paths;
}

} // namespace

void TUploadFilesForm::dragEnterEvent(QDragEnterEvent* AEvent)
{
    // A drag refused here brings no drop; the same test is repeated while the drag moves and at
    // the drop itself.
    if (DroppedPaths(AEvent->mimeData()).isEmpty())
        return AEvent->ignore();
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
}

void TUploadFilesForm::dragMoveEvent(QDragMoveEvent* AEvent)
{
    if (DroppedPaths(AEvent->mimeData()).isEmpty())
        return AEvent->ignore();
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
}

void TUploadFilesForm::dropEvent(QDropEvent* AEvent)
{
    const QStringList paths = DroppedPaths(AEvent->mimeData());
    if (paths.isEmpty())
        return AEvent->ignore();
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    // Exceptions must not escape into Qt's event loop, so a failure is logged and the window stays
    // usable.
    try {
        // Duplicates and special files are sorted out by AddFiles, as for names that come from
        // SetFiles.
        AddFiles(JoinFileNames(paths));
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TUploadFilesForm.dtFilesDropped "));
    }
    update();
}
