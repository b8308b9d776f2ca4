#pragma once
// The program's menu: a borderless pop-up at the mouse with the five publish actions, the account
// and program commands and, for a signed-in user, the latest uploads with the running upload's
// progress; a signed-out user sees the sign-in area instead. One instance for the whole run,
// shown and hidden; it hides when it loses the focus.

#include "Intf.Base.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Upload.h"
#include "Pixaroon.UI.CustomForm.h"

#include <QAbstractButton>
#include <QEvent>
#include <QListWidget>
#include <QPointer>

#include <functional>
#include <vector>

class QTimer;
class QLabel;
class QProgressBar;
class QWindow;
class QPushButton;
class TBitBtn;
class TSpeedBtn;
class TStyledPanel;

// A publish button of the menu: an SVG glyph above a word-wrapped caption, hot colour on hover.
class TMenuPublishButton : public QAbstractButton {
    Q_OBJECT
public:
    TMenuPublishButton(QWidget* AParent, const QString& AGlyph);
    bool IsHot() const { return FHot; }
    // The caption wraps under the glyph.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int AWidth) const override;
    QSize minimumSizeHint() const override;
    // The least width that shows the caption's longest word whole.
    int CaptionWidth() const;
protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
private:
    QString FGlyph;
    bool FHot = false;
};

// What the latest-uploads list shows of one record.
struct THistoryMenuItem {
    TRef<IUploadHistoryRec> Rec;
    QString Age;      // "5 min. ago"
    QString Size;     // "12.3 Kb   .PNG"
    QPixmap Icon;     // empty when the thumbnail is missing
    bool IsImage = false; // the thumbnail is a picture, not a kind icon ("_…")
};

class TMenuForm : public TCustomPXNForm, public IMenuForm {
    Q_OBJECT
public:
    explicit TMenuForm(QWidget* AOwner = nullptr);
    ~TMenuForm() override;

    TStyledPanel* pnlBG;
    TStyledPanel* pnlTop;
    TSpeedBtn* btnLogo;
    QLabel* lblCaption;
    TSpeedBtn* btnConfig;
    QWidget* loUpload;
    QLabel* lblUpload;
    TMenuPublishButton* btnScreen;
    TMenuPublishButton* btnWindow;
    TMenuPublishButton* btnFiles;
    TMenuPublishButton* btnClipboard;
    TMenuPublishButton* btnVideo;
    QWidget* loHistory;
    QWidget* loUploadCurrent;
    QLabel* imgUploading;
    QLabel* lblUploading;
    QProgressBar* pbCurrent;
    QLabel* lblUploadingCount;
    TBitBtn* btnAbort;
    QLabel* lblHistory;
    QListWidget* lbHistory;
    QWidget* loSignIn;
    QLabel* lblSignInCaption;
    QPushButton* lblNewUser;
    QPushButton* lblSignInVK;
    QPushButton* lblSignInFB;
    QPushButton* btnRegisteredUser;
    TStyledPanel* pnlBottom;
    TSpeedBtn* btnMyFiles;
    TSpeedBtn* btnExit;

    void AfterConstruction() override;
    void Localize() override;

    // IMenuForm
    QWidget* GetWidget() override { return this; }
    void OperationExecute(TOperation* AOperation) override;
    void OperationStateChange(TOperation* AOperation, const QString& ACaption, const QString& AInfo,
                              int AProgress) override;
    void OperationComplete(TOperation* AOperation, int AExitCode) override;
    int GetTag() override { return FTag; }
    void SetTag(int ATag) override { FTag = ATag; }
    bool ClosedByThisClick() override;
    void FocusHistory() override;

    // A publish button: remembers the action and hides; the action runs once the menu is gone.
    void PublishClick(int ATag);
    // Runs the pending publish action (1 screen, 2 window, 3 files, 4 clipboard, 5 video).
    void ExecAction();
    void btnAbortClick();
    void btnConfigClick();
    void btnMyFilesClick();
    void btnExitClick();
    void btnLogoClick();
    void lblCaptionClick();
    // ASignIn: "new", "vk" or "fb".
    void SignInClick(const QString& ASignIn);
    void OnConfigFormClose();

    // Size and place at the mouse, the signed-in or signed-out half, the list.
    void FormShow();
    void RefreshHistoryList();
    // The age text of a record made at ADateTime when it is ANow.
    static QString AgeText(double ADateTime, double ANow);
    const std::vector<THistoryMenuItem>& HistoryItems() const { return FItems; }

    // Hover marks at a point of the list (its own coordinates); ALeave clears them.
    void HistoryMouseMove(const QPoint& APos);
    void HistoryMouseLeave();
    // Which marks item ARow shows now.
    struct TMarks {
        bool Open = false;     // the "Edit" band
        bool Selected = false; // the "Copy link" band
        bool Link = true;      // the link picture
    };
    TMarks ItemMarks(int ARow) const;
    // A click at APos in the list's own coordinates.
    void HistoryClick(const QPoint& APos);
    void CopyHistoryLink();
    void EditHistoryItem();
    void OpenHistoryItem();

    // The clock of the ages (tests set it).
    std::function<double()> Now;
    // The pause between the hide and the publish action.
    int ActionDelayMs = 20;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildTop();
    void BuildPublish();
    void BuildHistory();
    void BuildSignIn();
    void BuildBottom();
    void BuildHistoryMenuItem(int AIndex);
    THistoryMenuItem* SelectedItem();
    int MinHeight() const;
    // The press that closed the pop-up goes on to the program's window under the pointer.
    void HandOnClosingPress(QMouseEvent* AEvent);
    // Hands the release of the closing press on to where the press went, once.
    void HandOnClosingRelease(const QPointF& AGlobal, Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers,
                              quint64 ATime);
    // The release the server had and the program never got: handed on from the press's data.
    void WatchClosingRelease();
    // Delivers a mouse event of type AType to ATarget once the events queued before it are done.
    static void HandOn(QWindow* ATarget, QEvent::Type AType, const QPointF& AGlobal, Qt::MouseButton AButton,
                       Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers, quint64 ATime);
    // The focus a press on AWidget gives, by the focus policies of it and its parents.
    static void GiveClickFocus(QWidget* AWidget);

    int FTag = 0;
    // Set by the click outside that closed the pop-up, until the next click of the user.
    bool FClosedByClick = false;
    quint64 FClosingPressTime = 0;
    // Where the closing press went on to, until its release follows it there.
    QPointer<QWindow> FReplayTarget;
    Qt::MouseButton FReplayButton = Qt::NoButton;
    QPointF FReplayAt;
    Qt::KeyboardModifiers FReplayModifiers;
    // Asks the server, while the release is awaited, whether the button is still held.
    QTimer* FReleaseWatch = nullptr;
    bool FPlacing = false;
    int FHoverRow = -1;
    int FHoverX = -1;
    std::vector<THistoryMenuItem> FItems;
    TRef<IInterface> FResize;
};

// Gives the menu's list its item painter (the latest uploads).
void InstallHistoryDelegate(TMenuForm* AForm);

