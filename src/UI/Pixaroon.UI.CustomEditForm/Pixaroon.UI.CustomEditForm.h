#pragma once
// The common base of the publishing windows (image, video, text, files): the frame with the title
// bar and the bottom bar (title, service folder, folder work time, settings, UPLOAD), the
// publishing-settings call-out (server, keep-on-server, password), darkening and progress, the
// folder list with its per-minute countdown, the reaction to the sign-in refresh message and the
// pieces every descendant's Send builds its upload request from.
//
// The window has a native frame (the window manager draws its buttons). Make it with
// CreateForm<T>() so that the descendant's LoadSettings/RefreshFolders run; SaveSettings runs
// from BeforeDestruction, called when the window closes for good and from the destructor of
// the most derived class at the latest.

#include "Pixaroon.UI.CustomForm.h"

#include <QPointer>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class TAniIndicator;
class TBitBtn;
class TCalloutBox;
class TDarkenLayer;
class TSpeedBtn;
class TStyledPanel;
class TStyledTimeComboEdit;
struct IUploadServer;

class TCustomEditForm : public TCustomPXNForm {
    Q_OBJECT
public:
    explicit TCustomEditForm(QWidget* AOwner = nullptr);
    ~TCustomEditForm() override;

    void AfterConstruction() override;
    // Saves the choices and stops the countdown; runs once.
    virtual void BeforeDestruction();
    void DoFirstShow() override;
    void InitHints() override;
    void Localize() override;

    // Controls (objectName = member name).
    TStyledPanel* pnlBG;
    TStyledPanel* pnlTop;
    QLabel* imgLogo;
    QWidget* pnlBody;             // the descendants' content (editor, memo, list)
    TStyledPanel* pnlBottom;
    TSpeedBtn* btnSettings;
    QLineEdit* edtCaption;
    QComboBox* cmbFolder;
    TStyledTimeComboEdit* edtLastFolderTimeLeft;
    TBitBtn* btnSend;
    TCalloutBox* pnlSettings;
    QLabel* lblServer;
    QComboBox* cmbServer;
    QLabel* lblKeepOnServer;
    QComboBox* cmbKeepOnServer;
    QCheckBox* chkPasswordProtection;
    QLineEdit* edtPassword;
    TAniIndicator* Ani;
    // The share call-out: hidden unless a window shows btnSendSocial; hovering that opens it.
    TBitBtn* btnSendSocial;
    TCalloutBox* pnlSend;
    TSpeedBtn* btnSendPixaroon;
    TSpeedBtn* btnSendFB;
    TSpeedBtn* btnSendVK;
    TSpeedBtn* btnSendOk;
    TSpeedBtn* btnSendTwitter;
    TSpeedBtn* btnSendGoogle;
    TSpeedBtn* btnSendSurfingbird;

    // Handlers and hooks (virtual where descendants change them).
    // AModifiers: the keyboard state of the triggering event (Alt keeps the window open).
    virtual void btnSendClick(Qt::KeyboardModifiers AModifiers);
    void btnSendClick();
    virtual void btnSettingsClick();
    virtual void cmbFolderChange();
    virtual void cmbFolderChangeTracking();
    virtual void cmbServerChange();
    // Passwords go only to the built-in service: its rows show for it alone, and the settings
    // call-out's format row (label and list) sits under them or in their place.
    void PlacePasswordAndFormatRows(QWidget* AFormatLabel, QWidget* AFormatList);
    virtual void Darken(bool AOn);
    // Esc's question before edits are lost, over the darkened window: true to close.
    bool ConfirmCloseWithoutSaving();
    virtual void ShowProgress(bool AOn);
    virtual void RefreshFolders();
    virtual void FillFolders();
    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual bool Send() = 0;
    void imgLogoClick();
    void chkPasswordProtectionChange();
    void edtLastFolderTimeLeftChange();
    void btnSendSocialMouseEnter();
    void HideShareCallout();
    // A share destination: the upload goes out with AURL as its share path.
    void ShareClick(const QString& AURL);
    // The service's share path for one destination ("fb", "vk", ...).
    static QString ShareURL(const QString& AType);
    QString GetPublishURL() const { return FPublishURL; }

    // Request pieces.
    TRef<IUploadServer> GetServer();
    int GetExpireDays();
    QString GetFolder();
    QString GetPassword();
    int GetFolderMinutes();
    static int ExpireDaysOf(int AItemIndex);
    static QString FolderTimeText(int AMinutes);

    int GetLastFolderTimeLeft() const { return FLastFolderTimeLeft; }
    void SetLastFolderTimeLeft(int AMinutes);
    // One countdown tick (every minute while a countdown runs).
    void OnLastFolderTime();
    bool IsCountingDown() const { return FLastFolderTimer.isActive(); }
    // The countdown's step; tests shorten it.
    static inline int FolderTickMs = 60000;

    // The sign-in refresh (queued, as the message bus listener does it).
    void MsgRefreshLoginInfo();
    // Size at every show: at least 900 x 500, at most the work area, centred on it.
    void FitToWorkArea();
    // The work area under the pointer; tests may replace it.
    static inline std::function<QRect()> WorkAreaProvider;

    bool GetWasSend() const { return FWasSend; }
    bool IsDarkened() const { return !FDarkenRect.isNull(); }

    static constexpr int MIN_EditFormWidth = 900;
    static constexpr int MIN_EditFormHeight = 500;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    // The window's title in the top bar (lblCaption): centred text of size 18, ASize large.
    QLabel* MakeTitleLabel(const QSize& ASize);
    // Centres AWidget in the top bar.
    void CentreInTop(QWidget* AWidget);
    // The bars and the body have their new sizes (they are laid out after the window's own
    // resize): everything placed by hand is placed again here.
    virtual void PanelsResized() { PlaceCallouts(); }
    // Places the settings call-out above the gear.
    virtual void PlaceCallouts();
    QRect WorkArea() const;
    void FillServers();
    void FillExpireChoices();
    void CreateShareCallout();
    void PlaceShareCallout();
    // Shows or hides the share call-out as the mouse moves; true when the event is used up.
    bool ShareCalloutEvent(QObject* AObject, QEvent* AEvent);
    // True while the window itself writes the time edit.
    bool FUpdatingTime = false;

    bool FWasSend = false;
    bool FEscPressed = false;
    QString FPublishURL;
    QPointer<TDarkenLayer> FDarkenRect;
    int FLastFolderTimeLeft = 0;
    int FCountdownMs = 0;
    QTimer FLastFolderTimer;
    QLabel* FStatusLabel = nullptr;
    QVBoxLayout* FBodyLayout = nullptr;
    QWidget* FBottomLeft = nullptr;  // bar cells, for descendants that add buttons
    bool FDestroyed = false;
    int FRefreshSubscription = 0;
};
