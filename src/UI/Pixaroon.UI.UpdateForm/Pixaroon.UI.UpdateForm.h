#pragma once
// Tells the user a newer version exists, links to what is new in it and downloads its package
// into the download folder. The package is only saved; the window shows where, or why not.

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CustomDlgForm.h"

#include <memory>

class QLabel;
class QProgressBar;
class TBitBtn;
class TOperationHandle;

class TUpdateForm : public TCustomDlgForm2, public IUpdateForm {
    Q_OBJECT
public:
    explicit TUpdateForm(QWidget* AOwner = nullptr);
    ~TUpdateForm() override;
    // The open update window brought to the front, or a new one: a second check never makes
    // a second window.
    static TUpdateForm* OpenOne();

    QLabel* lblInfo;
    QLabel* lblProgress;
    TBitBtn* btnUpdate;
    QProgressBar* pbProgress;
    QLabel* lblWhatsNew;

    void Localize() override;

    // IUpdateForm
    QWidget* GetWidget() override { return this; }
    void SetVersion(const TRef<IVersion>& AVersion) override;

    void btnUpdateClick();
    void lblWhatsNewClick();
    // The page that lists what is new in AVersion ("2.1.0.7" gives the fragment "2.1.0").
    static QString WhatsNewURL(const QString& AVersion, int ALanguage);
    // Where packages are saved: the user's download folder.
    static QString DownloadFolder();
    bool IsDownloading() const;

    // The download's progress (0 to 100) in the bar and the "done of size" text.
    void OperationStateChange(int AProgress);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void DownloadDone(int AExitCode, const QString& APath, const QString& AError);
    QString SizeText(qint64 ASize) const;

    TRef<IVersion> FVersion;
    QString FVersionText;
    QString FURL;
    qint64 FSize = 0;
    std::shared_ptr<TOperationHandle> FOper;
};
