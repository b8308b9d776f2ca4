#pragma once
// The Profile page of the settings window: signing in and out, the social sign-in pages, the
// account's links and figures, and the service's banner with its clickable areas. The service
// requests run on the service thread; their results reach the page only while it exists.

#include "Pixaroon.Intf.Upload.h"
#include "Pixaroon.UI.ConfigPage.h"
#include "Pixaroon.Utils.OperationThread.h"

#include <QLabel>

class QLineEdit;
class QPushButton;
class TLinkLabel;
class TWebOperation;

// The banner: its picture at most 220 high, the hand cursor over a mapped area.
class TBannerView : public QLabel {
    Q_OBJECT
public:
    explicit TBannerView(QWidget* AParent = nullptr);
    void SetBanner(const QImage& AImage);
    // Cleared to opaque white.
    void ClearBanner();
signals:
    void MouseMoved(QPoint APos);
    void Clicked();
protected:
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
};

class TConfigProfilePage : public TConfigPage {
    Q_OBJECT
public:
    explicit TConfigProfilePage(QWidget* AParent = nullptr);
    ~TConfigProfilePage() override;

    void LoadConfig() override;
    void SaveConfig() override {}
    void Localize() override;
    void Refresh() override;

    // The user's sub-domain: the name, "." and the service's host name.
    static QString UserDomain(const QString& AUser);

    // What an operation of the page ended with, taken on the worker.
    struct TResult {
        enum TKind { Promo, Check, Other } Kind = Other;
        int ExitCode = 0;
        QString Info;
        TRef<IPromoData> PromoData;
    };

private:
    void UpdateLoginInfo(bool AFillEdits);
    void RequestPromo();
    void Send(TWebOperation* AOperation, TResult::TKind AKind);
    void OperationComplete(const TResult& AResult);

    void btnPrfSignInClick();
    void lblPrfLogOffClick();
    void imgPrfPromoMouseMove(QPoint APos);
    void imgPrfPromoClick();
    void edtPrfUserNameChange();
    void edtPrfPasswordChange();

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

    QWidget* loPrfLogin = nullptr;
    QLabel* lblPrfEnter = nullptr;
    QLineEdit* edtPrfUserName = nullptr;
    QLineEdit* edtPrfPassword = nullptr;
    QPushButton* btnPrfSignIn = nullptr;
    TLinkLabel* lblPrfForgotPassword = nullptr;
    QLabel* lblPrfReg = nullptr;
    QPushButton* btnPrfNewUser = nullptr;
    QPushButton* rctPrfSignInVK = nullptr;
    QPushButton* rctPrfSignInFB = nullptr;

    QWidget* loPrfInfo = nullptr;
    QLabel* lblPrfLoginName = nullptr;
    TLinkLabel* lblPrfUserUrl = nullptr;
    QLabel* lblPrfPublicPage = nullptr;
    TLinkLabel* lblPrfAccoutSett = nullptr;
    QLabel* lblPrfAccoutSettComment = nullptr;
    TLinkLabel* lblPrfLogOff = nullptr;
    QWidget* loPrfInfoInfo = nullptr;
    QLabel* lblPrfSpaceUsed = nullptr;
    QLabel* lblPrfSpaceFree = nullptr;

    QWidget* loPrfFeedback = nullptr;
    QLabel* lblPrfFeedbackComment = nullptr;
    TLinkLabel* lblPrfFeedback = nullptr;
    TBannerView* imgPrfPromo = nullptr;

    TRef<IPromoData> FPromo;
    QString FPromoURL;
    // The language the banner was last asked for.
    QString FPromoLanguage;
    bool FPromoAsked = false;
    int FChecksRunning = 0;
};

// Completion of a social sign-in, whoever started it and whether or not a settings window is
// open: a success is stored with the account's folders loaded and the user told; a refusal is
// shown. An open Profile page shows the new state. Main thread.
void ApplySocialSignIn(int AExitCode, const QString& AInfo, const QString& ALogin, const QString& APassword);
// The OnComplete for a social sign-in operation: takes its answer on the worker and hands it
// to ApplySocialSignIn on the main thread.
TOperationCompleteEvent SocialSignInCompletion();
