/*
 * Lets the user edit a text and hands it to the engine as a plain text file to upload. Send writes
 * the memo to a temporary file and passes on its path, while the base form supplies the server,
 * folder, expiry and password. SetText retitles the window for a single web address, and Localize
 * sets the usual title again, so SetText has to come after it for the special title to stay.
 */
#include "Pixaroon.UI.EditTextForm.h"
#include "Pixaroon.Utils.OwnedFiles.h"

#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Utils.Edit.Time.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUuid>
#include <QVBoxLayout>

TEditTextForm::TEditTextForm(QWidget* AOwner) : TCustomEditForm(AOwner)
{
    setObjectName(QStringLiteral("EditTextForm"));
    lblCaption = MakeTitleLabel(QSize(449, 39));

    memText = new QPlainTextEdit(pnlBody);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memText->setProperty("styleLookup", QStringLiteral("memolinkstyle"));
    auto* l = new QVBoxLayout(pnlBody);
    // The memo stands 112 points from the left and follows the window's size.
    l->setContentsMargins(112, 10, 107, 10);
    l->addWidget(memText);
}

QString TEditTextForm::GetText() const
{
    return memText->toPlainText();
}

bool TEditTextForm::IsSingleAddress(const QString& AText)
{
    // Only the beginning and the absence of line breaks are tested; whatever follows the scheme on
    // the same line is accepted.
    return !AText.contains(QLatin1Char('\r')) && !AText.contains(QLatin1Char('\n')) &&
           (AText.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            AText.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
}

void TEditTextForm::SetText(const QString& AText)
{
    memText->setPlainText(Trim(AText));
    if (IsSingleAddress(AText))
        lblCaption->setText(::Localize(txtCreateShortLink));
}

void TEditTextForm::Localize()
{
    TCustomEditForm::Localize();
    lblCaption->setText(::Localize(txtPublishText));
}

void TEditTextForm::cmbServerChange()
{
    TCustomEditForm::cmbServerChange();
    // Only the service can protect an upload with a password.
    const bool builtIn = cmbServer->currentIndex() <= 0;
    // An index of -1, meaning nothing is selected, counts as the built-in service too.
    chkPasswordProtection->setVisible(builtIn);
    edtPassword->setVisible(builtIn);
}

// Fails in two ways: false when the configuration or the engine is missing, before anything is
// written, and an exception when the file cannot be written.
bool TEditTextForm::Send()
{
    const TRef<IConfig> cfg = PXNConfig.get();
    const TRef<IPixaroon> engine = PXNEngine.get();
    if (!cfg || !engine)
        return false;
    // The folder is joined without a separator, so GetPathTemp has to end with one. The fresh
    // identifier keeps two uploads from sharing a file.
    const QString path = cfg->GetPathTemp() + QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    // UTF-8 without a byte-order mark, every line followed by a line feed.
    QString text = memText->toPlainText();
    // "a" becomes "a" plus a line feed, while an empty memo gives an empty file.
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    QString error;
    if (!WriteFileAtomic(path, text.toUtf8(), &error))
        throw EInOutError(QStringLiteral("Cannot write the text to \"%1\": %2").arg(path, error));
    // The request gets the path, not the text, so the file has to be complete by now and must
    // remain after this method returns.
    TRef<IUploadFile> request(Create<TUploadFile>(GetServer(), edtCaption->text(), path, QStringLiteral("text/plain"),
                                                  QStringLiteral("htmlclip.txt"), GetExpireDays(), GetFolder(),
                                                  GetPassword(), FPublishURL).get());
    engine->UploadFile(request);
    cfg->SetLastFolderTimeLeft(GetFolderMinutes());
    return true;
}

void TEditTextForm::PanelsResized()
{
    // The base class lays out the panels first, because the title is centred in the resulting
    // width.
    TCustomEditForm::PanelsResized();
    CentreInTop(lblCaption);
}
