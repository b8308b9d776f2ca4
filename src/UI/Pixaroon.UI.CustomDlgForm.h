#pragma once
// The borderless dialog bases with their own title bar: a glowing background panel, a top
// panel with three small round system buttons (close, minimise, restore) and the logo.
// TCustomDlgForm carries a caption and a clickable logo; TCustomDlgForm2 stays on top with a
// centred logo. Escape ends a modal dialog with mrCancel, or closes a non-modal one; a dialog
// frees itself when it closes.

#include "Pixaroon.UI.CustomForm.h"

#include <QStringList>

class QLabel;
class QVBoxLayout;
class TSpeedBtn;
class TStyledPanel;

// The system buttons' glyphs: the red disc, the red disc with a dark cross, the grey disc.
extern const QStringList SysGlyphRed;
extern const QStringList SysGlyphRedCross;
extern const QStringList SysGlyphGrey;

// What the two bases share.
class TCustomDlgFormBase : public TCustomPXNForm {
    Q_OBJECT
public:
    TStyledPanel* pnlBG;
    TStyledPanel* pnlTop;
    QWidget* loSystem;
    TSpeedBtn* btnClose;
    TSpeedBtn* btnMinimize;
    TSpeedBtn* btnRestore;
    QLabel* imgLogo;

    void AfterConstruction() override;
    // Only Escape does something.
    virtual void FormKeyDown(QObject* ASender, int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift);
    // Redraws the system buttons for the active state and the pointer.
    void UpdateSystemButtons();
    // The body below the title bar, where the dialogs put their controls.
    QVBoxLayout* BodyLayout() const { return FBodyLayout; }

protected:
    TCustomDlgFormBase(QWidget* AOwner, int ATopHeight, bool AStayOnTop);
    virtual void AlignTopPanel();
    void btnCloseClick();
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

    QVBoxLayout* FBodyLayout;
};

class TCustomDlgForm : public TCustomDlgFormBase {
    Q_OBJECT
public:
    explicit TCustomDlgForm(QWidget* AOwner = nullptr);
    QLabel* lblCaption;
    void AfterConstruction() override;
    void InitOnFirstShow() override;
    // Opens the service's home page (with the partner code when there is one).
    void imgLogoClick();
    // The page the logo opens.
    static QString HomePageURL();
protected:
    void AlignTopPanel() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
};

class TCustomDlgForm2 : public TCustomDlgFormBase {
    Q_OBJECT
public:
    explicit TCustomDlgForm2(QWidget* AOwner = nullptr, int ATopHeight = 55);
    void AfterConstruction() override;
protected:
    void AlignTopPanel() override;
};
