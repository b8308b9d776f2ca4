#pragma once
// The result of one finished upload: the link and its four code variants, copy, the QR code and
// the share pages. One window per upload; it frees itself when closed.

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Upload.h"
#include "Pixaroon.UI.CustomDlgForm.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class TBitBtn;

class TLinksForm : public TCustomDlgForm2, public ILinksForm {
    Q_OBJECT
public:
    explicit TLinksForm(QWidget* AOwner = nullptr);

    QToolButton* btnLink;
    QToolButton* btnForum;
    QToolButton* btnBlog;
    QToolButton* btnIM;
    QToolButton* btnWiki;
    QPlainTextEdit* memLink;
    TBitBtn* btnCopy;
    QLabel* imgQRCode;
    QCheckBox* chkDontShow;
    QLabel* imgGoogle;
    QLabel* imgFaceBook;
    QLabel* imgVK;
    QLabel* imgTwitter;
    QLabel* imgSB;
    QLabel* imgOk;

    void AfterConstruction() override;
    void Localize() override;
    void FormKeyDown(QObject* ASender, int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift) override;

    // ILinksForm
    QWidget* GetWidget() override { return this; }
    void SetUploadResponse(const TRef<IUploadResponse>& AResponse) override;

    QString GetLink() const { return FLink; }
    QString GetForum() const { return FForum; }
    QString GetBlog() const { return FBlog; }
    QString GetIM() const { return FIM; }
    QString GetWiki() const { return FWiki; }

    void btnCopyClick();
    void imgQRCodeClick();
    // ANetwork: fb, goo, ok, sb, tw or vk.
    void ShareClick(const QString& ANetwork);
    // The share page of ANetwork for the answer's social address.
    QString ShareURL(const QString& ANetwork) const;

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ShowText(const QString& AText);

    TRef<IUploadResponse> FUploadResponse;
    QString FLink, FForum, FBlog, FIM, FWiki;
    QButtonGroup* FLinkType;
};
