#pragma once
// The four-step introduction for new users: the most useful hot keys, a first screenshot (an
// animation that turns into "done" once an image went up), and the account and tray icon. One
// window at a time; a signed-out user gets the settings window when it closes.

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CustomDlgForm.h"

class QCheckBox;
class QLabel;
class QStackedWidget;
class TBitBtn;
class TGifPlayer;

class TTutorialForm : public TCustomDlgFormBase, public ITutorialForm {
    Q_OBJECT
public:
    explicit TTutorialForm(QWidget* AOwner = nullptr);
    ~TTutorialForm() override;
    // The open tutorial brought to the front, or a new one.
    static TTutorialForm* OpenOne();

    QStackedWidget* loSteps;
    QWidget* loStep1;
    QLabel* lblWelcom;
    QLabel* lblCongrat;
    QLabel* lblInfo;
    QLabel* lblHK1;
    QLabel* lblHK2;
    QLabel* lblHK3;
    QLabel* lblHK1Action;
    QLabel* lblHK2Action;
    QLabel* lblHK3Action;
    QWidget* loStep23;
    QLabel* lblStep23Title;
    QLabel* Circle1;
    QLabel* Circle2;
    QLabel* lblHKMake;
    QLabel* lblLinkCopied;
    QWidget* rctGrad;
    QLabel* imgGif;
    QWidget* loStep4;
    QLabel* lblStep4Title;
    QLabel* lblUploadedFiles;
    QLabel* lblRegister;
    QLabel* lblRegisterInfo;
    QLabel* imgStep4;
    QLabel* lblTray;
    QWidget* loBottom;
    QCheckBox* chkDontShow;
    TBitBtn* btnNext;

    void AfterConstruction() override;
    void Localize() override;
    // Only the buttons close the introduction.
    void FormKeyDown(QObject* ASender, int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift) override;

    // ITutorialForm
    QWidget* GetWidget() override { return this; }
    int GetStep() override { return FStep; }
    void SetStep(int AStep) override;

    void btnNextClick();
    void lblRegisterClick();
    // The picture or animation of a step in the interface language ("INTRO_3_GIF_RU").
    static QString StepResource(int AStep, int ALocaleID);
    TGifPlayer* GetGifPlayer() const { return FGIF; }

protected:
    void AlignTopPanel() override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FormClose();
    void FreeGif();
    void ApplyCircles();

    int FStep = 0;
    TGifPlayer* FGIF = nullptr;
    bool FClosed = false;
};
