#pragma once
// The message box, the confirmation box and the question asked before a pasted image larger
// than the edited one is added. Modal results: mrOk 1, mrCancel 2 (also Escape), mrYes 6, mrNo 7.

#include "Pixaroon.UI.CustomDlgForm.h"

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
protected:
    void showEvent(QShowEvent* AEvent) override;
    QHBoxLayout* FButtonsLayout;
};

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
