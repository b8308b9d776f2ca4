#include "Pixaroon.UI.Dialogs.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.MessageForm.h"
#include "Pixaroon.UI.ShellCommon.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTreeView>
#include <QWindow>
#include <QLabel>

namespace {

TDialogForms GDialogForms;

// Icons and types from the names alone: the stock provider reads a file to learn its type.
class TNameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& AInfo) const override
    {
        return QFileIconProvider::icon(AInfo.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    }
    using QFileIconProvider::icon;
    QString type(const QFileInfo& AInfo) const override
    {
        if (AInfo.isDir())
            return QFileIconProvider::type(AInfo);
        return QMimeDatabase().mimeTypeForFile(AInfo, QMimeDatabase::MatchExtension).comment();
    }
};

// Qt's file dialog asks in stock boxes of its own (a file that is there already, one that is
// missing, a deletion), naming the file in a label that reads markup and opens its links by
// itself. The names are the folder's, not ours: each such box shows them as they are.
class TPlainQuestions : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // Polished as it is first shown, before its label is laid out (and any picture loaded).
        if (AEvent->type() == QEvent::ChildPolished)
            if (auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(AEvent)->child())) {
                box->setTextFormat(Qt::PlainText);
                for (QLabel* l : box->findChildren<QLabel*>()) {
                    l->setTextFormat(Qt::PlainText);
                    l->setOpenExternalLinks(false);
                    l->setTextInteractionFlags(l->textInteractionFlags() & ~(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
                }
            }
        return QObject::eventFilter(AWatched, AEvent);
    }
};

} // namespace

QString FirstDialogFolder(const QString& ARemembered, TFileKind AKind)
{
    if (!ARemembered.isEmpty() && QDir::isAbsolutePath(ARemembered) && QFileInfo(ARemembered).isDir())
        return ARemembered;
    const QStandardPaths::StandardLocation where = AKind == TFileKind::Video     ? QStandardPaths::MoviesLocation
                                                   : AKind == TFileKind::Picture ? QStandardPaths::PicturesLocation
                                                                                 : QStandardPaths::HomeLocation;
    const QString folder = QStandardPaths::writableLocation(where);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

void PrepareFileDialog(QFileDialog& ADialog)
{
    ADialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    ADialog.installEventFilter(new TPlainQuestions(&ADialog));
    // Used only by Qt's own dialog; the dialog owns it.
    auto* icons = new TNameOnlyIconProvider;
    ADialog.setIconProvider(icons);
    QObject::connect(&ADialog, &QObject::destroyed, [icons] { delete icons; });
    const QRect area = WorkAreaUnderPointer();
    if (area.isValid())
        ADialog.resize(std::min(900, area.width() - 40), std::min(600, area.height() - 40));
    // Qt's list sizes its columns for a short date and leaves the rest of its width empty: the
    // name takes what the other columns' texts leave.
    if (auto* list = ADialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

namespace {

// One file dialog at a time: a hot key pressed again while one shows brings that one forward.
int RunFileDialog(QFileDialog& ADialog)
{
    static QPointer<QFileDialog> showing;
    if (showing) {
        showing->raise();
        showing->activateWindow();
        return QDialog::Rejected;
    }
    showing = &ADialog;
    const int result = ADialog.exec();
    showing = nullptr;
    return result;
}

} // namespace

QString AskOpenFileName(QWidget* AParent, const QString& AFilter, TFileKind AKind)
{
    QFileDialog d(AParent, QString(), FirstDialogFolder(QString(), AKind), AFilter);
    PrepareFileDialog(d);
    d.setFileMode(QFileDialog::ExistingFile);
    if (RunFileDialog(d) == QDialog::Accepted && !d.selectedFiles().isEmpty())
        return d.selectedFiles().first();
    return QString();
}

QString AskSaveFileName(QWidget* AParent, const QString& AFolder, const QString& AFileName, const QString& AFilter,
                        int AFilterIndex, const QString& ADefaultSuffix, TFileKind AKind)
{
    QFileDialog d(AParent, QString(), FirstDialogFolder(AFolder, AKind), AFilter);
    PrepareFileDialog(d);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(ADefaultSuffix);
    d.selectFile(AFileName);
    d.selectNameFilter(AFilter.split(QStringLiteral(";;")).value(AFilterIndex));
    if (RunFileDialog(d) == QDialog::Accepted && !d.selectedFiles().isEmpty())
        return d.selectedFiles().first();
    return QString();
}

void InstallDialogForms()
{
    if (!GetDialogService())
        SetDialogService(&GDialogForms);
}

void CenterDialog(QWidget* ADialog, QWidget* AOwner)
{
    const QRect area = AOwner ? ServerFrame(AOwner) : WorkAreaUnderPointer();
    ADialog->move(CenterBoxIn(area, ADialog->size()));
}

TMessageForm* PrepareMessageBox(const QString& AText, QWidget* AOwner, TDlgPlacement APlacement)
{
    TMessageForm* f = CreateForm<TMessageForm>(AOwner);
    f->SetMessage(AText);
    if (APlacement == TDlgPlacement::Centred)
        CenterDialog(f, AOwner);
    return f;
}

void TDialogForms::MessageBox(const QString& AText, QWidget* AOwner, TDlgPlacement APlacement)
{
    PrepareMessageBox(AText, AOwner, APlacement)->ShowModal();
}

TConfirmForm* PrepareConfirm(const QString& AText, const QString& AOkText, const QString& ACancelText, QWidget* AOwner)
{
    TConfirmForm* f = CreateForm<TConfirmForm>(AOwner);
    CenterDialog(f, AOwner);
    f->btnOk->SetText(AOkText);
    f->btnCancel->SetText(ACancelText);
    f->btnOk->setFocus();
    if (AText.contains(QLatin1String("\r\n"))) {
        // Grows downward from its centred place by one text height.
        f->resize(f->width(), int(f->height() + QFontMetrics(f->lblMessage->font()).height()));
    }
    // Then as much more as the text needs.
    f->SetMessage(AText);
    return f;
}

bool TDialogForms::Confirm(const QString& AText, const QString& AOkText, const QString& ACancelText, QWidget* AOwner)
{
    const int result = PrepareConfirm(AText, AOkText, ACancelText, AOwner)->ShowModal();
    return result == mrOk || result == mrYes;
}

int TDialogForms::ConfirmBigImage()
{
    TConfirmBigImageForm* f = CreateForm<TConfirmBigImageForm>(nullptr);
    // Centred on the whole display under the pointer, not on its work area.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect r = screen->geometry();
        f->move(r.left() + (r.width() - f->width()) / 2, r.top() + (r.height() - f->height()) / 2);
    }
    return f->ShowModal();
}

QString TDialogForms::OpenFileName(const QString& AFilter)
{
    return AskOpenFileName(nullptr, AFilter, TFileKind::Picture);
}

QStringList TDialogForms::OpenFileNames()
{
    QFileDialog d(nullptr, QString(), FirstDialogFolder(QString(), TFileKind::Other));
    PrepareFileDialog(d);
    d.setFileMode(QFileDialog::ExistingFiles);
    if (RunFileDialog(d) == QDialog::Accepted)
        return d.selectedFiles();
    return {};
}

void TDialogForms::ShowError(const QString& AText)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // The program's own box: the text may name files or carry a system's words, and its label
    // shows them as they are (a stock box would read them as markup and open their links).
    TMessageForm* box = PrepareMessageBox(AText, nullptr, TDlgPlacement::Centred);
    box->show();
    box->raise();
    box->activateWindow();
}

QPoint CenterBoxIn(const QRect& AArea, const QSize& ABoxSize)
{
    // C++ integer division drops the remainder toward zero, as the placement wants.
    return QPoint(AArea.left() + (AArea.width() - ABoxSize.width()) / 2,
                  AArea.top() + (AArea.height() - ABoxSize.height()) / 2);
}

QRect WorkAreaUnderPointer()
{
    QScreen* s = QGuiApplication::screenAt(QCursor::pos());
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}
