#pragma once
// The message box, the confirmation box and the question asked before a pasted image larger
// than the edited one is added. Modal results: mrOk 1, mrCancel 2 (also Escape), mrYes 6, mrNo 7.

#include "Pixaroon.UI.CustomDlgForm.h"

class QCheckBox;
class QHBoxLayout;
class TBitBtn;

class TMessageForm : public TCustomDlgForm2 {
    Q_OBJECT
public:
    explicit TMessageForm(QWidget* AOwner = nullptr);
    TStyledPanel* pnlBottom;
    TBitBtn* btnOk;
    QLabel* lblMessage;
    QWidget* loButtons;

    void AfterConstruction() override;
    // The message box keeps its stored texts and registers no hints.
    void Localize() override {}
    virtual void btnOkClick(QObject* ASender);
    virtual void DoOk();
    // Shows AText (a long path may break at its separators) and grows the box to fit it.
    // Ctrl+C copies the text whole, as it was given.
    void SetMessage(const QString& AText);
    QString GetMessage() const { return FMessage; }
    // Grows the box, about its centre and within the work area, until its texts fit.
    void FitToText();
protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    QHBoxLayout* FButtonsLayout;
private:
    QString FMessage;
};

// AText with a break allowed after the separators of its long words (paths, links) and inside
// a long word that has none, so that a wrapping label never cuts it; a word's opening marks
// (the quote and "/" before a path) never end a line.
QString BreakableText(const QString& AText);

class TConfirmForm : public TMessageForm {
    Q_OBJECT
public:
    explicit TConfirmForm(QWidget* AOwner = nullptr);
    TBitBtn* btnCancel;
    void AfterConstruction() override;
    void DoOk() override;
    virtual void DoCancel();
    void btnCancelClick(QObject* ASender);
};

class TConfirmBigImageForm : public TConfirmForm {
    Q_OBJECT
public:
    explicit TConfirmBigImageForm(QWidget* AOwner = nullptr);
    TBitBtn* btnNo;
    void AfterConstruction() override;
    void Localize() override;
    void DoCancel() override;
    void btnNoClick(QObject* ASender);
};

// The notice for users who are not signed in: what an account offers, with the ways to sign up
// or sign in.
class TAnonymAlertForm : public TConfirmForm {
    Q_OBJECT
public:
    explicit TAnonymAlertForm(QWidget* AOwner = nullptr);
    ~TAnonymAlertForm() override;
    QWidget* Layout1;
    QLabel* lblRegisterFor;
    QWidget* Layout2;
    QLabel* lblRegisterFor1;
    QLabel* lblRegisterFor2;
    QLabel* lblRegisterFor3;
    QLabel* lblRegisterFor4;
    QLabel* lblRegisterFor5;
    QCheckBox* chkDontShow;

    void AfterConstruction() override;
    void Localize() override;
    void DoOk() override;
    void DoCancel() override;
    // The service's sign-up page, with the partner code when there is one.
    static QString SignUpURL();
};
