// The upload operations: one ready file, packed files or a gallery, a picture, a video.

#include "Pixaroon.Logic.WebOperations.h"

#include "Pixaroon.Utils.OwnedFiles.h"
#include "Utils.Names.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUuid>

namespace {

TRef<IConfig> Config() { return PXNConfig.get(); }

// Removes a temporary file the operation owns; a file that stays raises.
void DeleteOwnedFile(const QString& APath)
{
    // A file that is already gone counts as deleted. The picture operation relies on this:
    // KeepUnsent may have moved the file away before the final delete.
    if (APath.isEmpty() || !QFileInfo::exists(APath))
        return;
    if (!QFile::remove(APath))
        throw EInOutError(QStringLiteral("Cannot delete file \"%1\"").arg(APath));
}

// A picture whose upload failed is kept: moved into the Unsent folder of the product folder.
// Answers where it went, or empty when it could not be kept.
QString KeepUnsent(const QString& APath)
{
    if (APath.isEmpty() || !QFileInfo::exists(APath))
        return QString();
    const QString folder = QDir(PixaroonDataFolder()).filePath(QStringLiteral("Unsent"));
    if (!QDir().mkpath(folder))
        return QString();
    // The random part keeps two pictures kept within the same second apart: a PNG from 31 March
    // 2024, 14:05:09 becomes Pixaroon_240331140509_, eight hex digits and .png. A file without a
    // suffix gets no trailing dot.
    const QString name = QDir(folder).filePath(QStringLiteral("Pixaroon_") +
                                               FormatDateTime(QStringLiteral("yymmddhhnnss"), Now()) + QLatin1Char('_') +
                                               QUuid::createUuid().toString(QUuid::Id128).left(8) +
                                               (QFileInfo(APath).suffix().isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(APath).suffix()));
    // Neither the move nor the copy replaces an existing file. The copy is tried when the move
    // fails, and counts only once the source is removed too.
    if (QFile::rename(APath, name) || (QFile::copy(APath, name) && QFile::remove(APath)))
        return name;
    return QString();
}

// The line that tells where a kept picture is; the path itself even without a language file.
QString KeptNote(const QString& AKept)
{
    // A text that is missing or has no place for the path would hide where the picture went, so
    // the result is searched for the path.
    const QString note = LocalizeFmt(txtPictureKeptIn, {AKept});
    return note.contains(AKept) ? note : AKept;
}

// Characters a file name may hold on every system the files may travel to.
bool IsValidFileName(const QString& AName)
{
    if (AName.isEmpty() || AName == QLatin1String(".") || AName == QLatin1String(".."))
        return false;
    // Refuses control characters and the nine listed ones. "Q1: plan" fails on its colon, and the
    // saved copy then gets the Pixaroon_ name instead of the caption.
    for (QChar C : AName)
        if (C.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(C))
            return false;
    return true;
}

QString Ext(const QString& APath)
{
    // Only the part after the last dot counts: "a.tar.gz" gives ".gz". The dot is included, so
    // callers append the result as it is.
    const QString S = QFileInfo(APath).suffix();
    return S.isEmpty() ? QString() : QLatin1Char('.') + S;
}

// Copies the request's file into the save folder (not replacing); failures are logged.
void SaveCopy(const QString& AFile, const QString& AName, bool AWaterMark)
{
    // The saved copy is an extra: its failure must not stop the upload that follows, so it ends in
    // the log.
    try {
        // Not tested for null: both callers come here only after finding a configuration with
        // saving switched on.
        TRef<IConfig> C = Config();
        const QString Dest = QDir(C->GetSaveFolder()).filePath(AName);
        // The mark goes onto a picture loaded for this copy; the file to be uploaded stays
        // unmarked.
        if (AWaterMark) {
            QImage Img;
            if (!Img.load(AFile))
                throw EInOutError(QStringLiteral("Cannot read picture \"%1\"").arg(AFile));
            TBitmapFHelper::AddWaterMark(Img);
            // The existence test keeps an earlier file of that name; in the other branch
            // QFile::copy itself refuses to replace one.
            if (QFileInfo::exists(Dest) || !SaveImageAtomic(Img, Dest, nullptr, nullptr, TAtomicFileWriter::UserFileMode))
                throw EInOutError(QStringLiteral("Cannot write file \"%1\"").arg(Dest));
        } else if (!QFile::copy(AFile, Dest)) {
            throw EInOutError(QStringLiteral("Cannot copy file \"%1\" to \"%2\"").arg(AFile, Dest));
        }
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TEditImageForm.Send.PXNEngine.Config.SaveToDisc "));
    }
}

}  // namespace

// ---------------------------------------------------------------- one file

TUploadFileOperation::TUploadFileOperation(const TRef<IUploadFile>& AFile) : FFile(AFile)
{
    // DoUploadFile prefers this field to the file's own server, so the server is settled when the
    // operation is made.
    FUploadServer = AFile->GetServer();
    SetName(Localize(txtFileUploading));
}

// The operation owns its file and removes it after success, after a failure code or a cancel, and
// on an exception.
int TUploadFileOperation::DoExecute()
{
    int Code;
    try {
        Code = UploadFile(FFile);
        if (Code == woSuccess) {
            AddToHistory(FFile);
            SetName(Localize(txtFileUploaded));
            SetInfo(Localize(txtUrlCopied));
        }
    } catch (...) {
        // The result is ignored here, so that a file that cannot be deleted does not hide the
        // exception being passed on.
        QFile::remove(FFile->GetFilePath());
        throw;
    }
    DeleteOwnedFile(FFile->GetFilePath());
    return Code;
}

// ---------------------------------------------------------------- files and galleries

TUploadFilesOperation::TUploadFilesOperation(const TRef<IUploadFile>& AFile) : FFile(AFile)
{
    FUploadServer = AFile->GetServer();
    SetName(Localize(txtFileUploading));
}

// An answer holding a blank is cut there: "first second" gives "first". Without a blank the base
// class decides.
QString TUploadFilesOperation::GetResultURL()
{
    const QString URL = GetUploadResponse()->GetURL();
    const int Blank = URL.indexOf(QLatin1Char(' '));
    if (Blank >= 0)
        return URL.left(Blank);
    return TWebOperation::GetResultURL();
}

// Puts the files into one archive in the temporary folder, points FFile at it for the upload and
// deletes only that archive. The files the user named are left in place.
int TUploadFilesOperation::DoExecute()
{
    QString Paths = FFile->GetFilePath();
    // FFile's path is replaced by the archive's below; the history entry of an upload to be
    // unpacked needs the original.
    const QString CallerPaths = Paths;
    const bool Extract = FFile->GetNeedExtract();
    const QString Password = FFile->GetPassword();
    QString ArchiveExt = QStringLiteral(".zip");
    if (Extract) {
        // The last dot is sought in the whole text, folders included: "photos/a.b/file" gives
        // ".b/file", whose slash makes the test below fall back to ".zip". Without a dot the
        // archive has no extension.
        const int Dot = Paths.lastIndexOf(QLatin1Char('.'));
        ArchiveExt = Dot >= 0 ? Paths.mid(Dot) : QString();
        // The extension names the archive file only: it must not reach into another folder.
        if (ArchiveExt.contains(QLatin1Char('/')) || ArchiveExt.contains(QLatin1Char('\r')))
            ArchiveExt = QStringLiteral(".zip");
    }
    TRef<IConfig> C = Config();
    const QString Archive = QDir(C ? C->GetPathTemp() : QDir::tempPath())
                                .filePath(NewGUIDText() + ArchiveExt);

    const QStringList Names = SplitFileNames(Paths);
    if (Names.size() > 1) {
        SetInfo(Localize(txtPackingFiles));
        Update();
        // A cancel takes effect between entries. What is packed by then still reaches UploadFile,
        // which returns woCancelled at once, and the archive is deleted as usual.
        for (const QString& Entry : Names) {
            if (WasCancelled())
                break;
            ZipPath(Archive, Entry, 5, Password);
        }
        FFile->SetOrigName(QStringLiteral("clip.zip"));
    } else {
        SetInfo(Localize(txtCopyingFile));
        Update();
        // Without blanks at its ends; a name that exists with them is a file of its own and is
        // taken whole.
        const QString Whole = Names.value(0);
        const QString Entry = QFileInfo::exists(Whole) ? Whole : Trim(Whole);
        const QFileInfo FI(Entry);
        // An empty list or a name that no longer exists matches neither branch. No archive is made
        // then, and the existence test below ends the operation as cancelled.
        if (FI.isFile()) {
            if (Extract) {
                // The file goes up unpacked by us because the service is asked to extract it.
                // QFile::copy does not overwrite, so the target is cleared first; a failed copy
                // shows as a missing archive below.
                QFile::remove(Archive);
                QFile::copy(Entry, Archive);
            } else {
                ZipPath(Archive, Entry, 5, Password);
            }
        } else if (FI.isDir()) {
            ZipPath(Archive, Entry, 5, Password);
        }
        // This name is sent as orig_file: "notes.txt" becomes "notes.txt.zip" when packed here,
        // while a file to be extracted keeps its own name.
        FFile->SetOrigName(FI.fileName() + (Extract ? QString() : QStringLiteral(".zip")));
    }
    FFile->SetFilePath(Archive);
    if (!QFileInfo::exists(Archive))
        return woCancelled;

    int Code;
    try {
        SetInfo(Localize(txtUploadingFiles));
        Update();
        Code = UploadFile(FFile);
        if (Code == woSuccess) {
            SetName(Localize(txtFileUploaded));
            // AddToHistory reads FFile, so the user's path is put in for that call and the
            // archive's put back right after.
            if (Extract)
                FFile->SetFilePath(CallerPaths);
            AddToHistory(FFile);
            FFile->SetFilePath(Archive);
            CopyLinkToClipboard();
            SetInfo(Localize(txtUrlCopied));
        }
    } catch (...) {
        // The exception may come from AddToHistory while the user's path is set; FFile must name
        // the archive again.
        FFile->SetFilePath(Archive);
        QFile::remove(Archive);
        throw;
    }
    DeleteOwnedFile(Archive);
    return Code;
}

// ---------------------------------------------------------------- pictures

TUploadImageOperation::TUploadImageOperation(const TRef<IUploadFile>& AFile) : FFile(AFile)
{
    FUploadServer = AFile->GetServer();
    SetName(Localize(txtFileUploading));
}

int TUploadImageOperation::DoExecute()
{
    int Code;
    try {
        SetInfo(Localize(txtUploadingImage));
        Update();
        TRef<IConfig> C = Config();
        if (C && C->GetSaveToDisc()) {
            const QString Stamp = FormatDateTime(QStringLiteral("yymmddhhnnss"), Now());
            const QString Caption = FFile->GetCaption();
            // The caption "Cat" gives "Cat_240331140509" plus the extension; an empty or unusable
            // caption gives "Pixaroon_" and the stamp.
            QString Name = !Caption.isEmpty() && IsValidFileName(Caption) ? Caption + QLatin1Char('_') + Stamp
                                                                          : QStringLiteral("Pixaroon_") + Stamp;
            Name += Ext(FFile->GetFilePath());
            // Runs before the upload, so the copy exists even if the upload fails or is cancelled.
            // Users who are not active get the watermark.
            SaveCopy(FFile->GetFilePath(), Name, !C->GetPXNUserActive());
        }
        Code = UploadFile(FFile);
        if (Code == woSuccess) {
            SetName(Localize(txtFileUploaded));
            AddToHistory(FFile);
            SetInfo(Localize(txtUrlCopied));
        } else if (Code != woCancelled) {
            // Only a failure keeps the picture; after a cancel it is deleted below. The note is
            // appended to the reason UploadFile left in the info text.
            const QString kept = KeepUnsent(FFile->GetFilePath());
            if (!kept.isEmpty())
                SetInfo(GetInfo() + QStringLiteral("\r\n\r\n") + KeptNote(kept));
        }
    } catch (const EAbort&) {
        QFile::remove(FFile->GetFilePath());
        throw;
    } catch (const std::exception& E) {
        // A failed upload never loses the capture: the message says where it is.
        const QString kept = KeepUnsent(FFile->GetFilePath());
        // With nothing kept there is no place to tell, so the original exception goes on with its
        // own type. Otherwise a plain Exception replaces it, and handlers further up can no longer
        // tell the type.
        if (kept.isEmpty())
            throw;
        const auto* ex = dynamic_cast<const Exception*>(&E);
        throw Exception((ex ? ex->Message() : QString::fromUtf8(E.what())) + QStringLiteral("\r\n\r\n") + KeptNote(kept));
    } catch (...) {
        QFile::remove(FFile->GetFilePath());
        throw;
    }
    DeleteOwnedFile(FFile->GetFilePath());
    return Code;
}

// ---------------------------------------------------------------- videos

TUploadVideoOperation::TUploadVideoOperation(const TRef<IUploadFile>& AFile, int AFormat, const TRef<IVideo>& AImageList)
    : FFile(AFile), FFormat(AFormat), FImageList(AImageList)
{
    FUploadServer = AFile->GetServer();
    SetName(Localize(txtFileUploading));
}

// For a video that is already a file: without an image list DoExecute skips the conversion, and
// the given size serves only the form fields.
TUploadVideoOperation::TUploadVideoOperation(const TRef<IUploadFile>& AFile, int AWidth, int AHeight)
    : FFile(AFile), FWidth(AWidth), FHeight(AHeight)
{
    FUploadServer = AFile->GetServer();
    SetName(Localize(txtFileUploading));
}

TUploadVideoOperation::~TUploadVideoOperation() = default;

void TUploadVideoOperation::Cancel()
{
    // The base call comes first because WasCancelled is asked next: the conversion is stopped only
    // if the cancel was accepted. MakeVideo's false result is then read as a cancel in DoExecute.
    TWebOperation::Cancel();
    try {
        if (WasCancelled() && FImageList)
            FImageList->CancelSave();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TUploadVideoOperation.Cancel "));
    }
}

void TUploadVideoOperation::AddFormFields(TMultipartForm& AForm)
{
    // UploadForm calls this while building the final upload form. The image list's size wins over
    // the one given to the constructor.
    AForm.AddField(QStringLiteral("width"), QString::number(FImageList ? FImageList->GetWidth() : FWidth));
    AForm.AddField(QStringLiteral("height"), QString::number(FImageList ? FImageList->GetHeight() : FHeight));
}

void TUploadVideoOperation::AddIdFormFields(TMultipartForm& AForm) { AddFormFields(AForm); }

int TUploadVideoOperation::DoExecute()
{
    FOrigFile = FFile->GetFilePath();
    const QString Path = FFile->GetFilePath();
    int Code = woSuccess;
    // Failed deletions are ignored, so clean-up never replaces an exception on its way out.
    auto CleanUp = [&] {
        for (const QString& P : {Path, FOrigFile})
            if (!P.isEmpty() && QFileInfo::exists(P))
                QFile::remove(P);
    };
    try {
        bool Converted = true;
        if (FImageList) {
            if (TRef<ILock> L = Supports<ILock>(FImageList.get()))
                L->ResetLock();
            if (Path.isEmpty()) {
                SetInfo(Localize(txtConvertingVideo));
                Update();
                Converted = FImageList->MakeVideo(FFormat, Path);
                // MakeVideo answers false for a cancel and for a failure alike; the cancel flag
                // tells them apart.
                if (!Converted)
                    Code = WasCancelled() ? woCancelled : woConvertFailed;
                else
                    FFile->SetFilePath(Path);
            }
        }
        if (Converted) {
            SetInfo(Localize(txtUploadingFiles));
            Update();
            TRef<IConfig> C = Config();
            if (C && C->GetSaveToDisc())
                SaveCopy(FFile->GetFilePath(),
                         QStringLiteral("Pixaroon_") + FormatDateTime(QStringLiteral("yymmddhhnnss"), Now()) +
                             Ext(FFile->GetFilePath()),
                         false);
            Code = UploadFile(FFile);
            if (Code == woSuccess) {
                SetName(Localize(txtFileUploaded));
                AddToHistory(FFile);
                SetInfo(Localize(txtUrlCopied));
            }
        } else if (Code == woConvertFailed) {
            SetInfo(Localize(txtConvertingVideo));
        }
    } catch (...) {
        CleanUp();
        throw;
    }
    CleanUp();
    return Code;
}
