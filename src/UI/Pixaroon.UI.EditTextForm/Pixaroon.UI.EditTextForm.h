#pragma once
// The publishing window for a piece of text: a memo and the common publishing choices. The text
// travels as the plain-text file "htmlclip.txt"; a single web address is titled as a short link.

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CustomEditForm.h"

class QLabel;
class QPlainTextEdit;

class TEditTextForm : public TCustomEditForm, public IEditTextForm {
    Q_OBJECT
public:
    explicit TEditTextForm(QWidget* AOwner = nullptr);

    QLabel* lblCaption;
    QPlainTextEdit* memText;

    QString GetText() const;
    // The memo gets the text without surrounding blanks and line breaks; the title says
    // "short link" when the text as given is one web address.
    void SetText(const QString& AText) override;
    QWidget* GetWidget() override { return this; }

    void Localize() override;
    void cmbServerChange() override;
    bool Send() override;

    // True for a text that is one web address: http or https, no line break of either kind.
    static bool IsSingleAddress(const QString& AText);

protected:
    void PanelsResized() override;
};
