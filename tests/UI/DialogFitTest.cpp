// Every dialog with texts of its own fits them in each shipped language: no label needs more
// room than its place gives it.
#include "AppContextFixture.h"
#include "Pixaroon.UI.MessageForm.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPointer>

#include <functional>

using DialogFit = TAppContextTest;

TEST_F(DialogFit, EveryLabelFitsItsPlaceInEachLanguage)
{
    const std::pair<const char*, std::function<TCustomPXNForm*()>> dialogs[] = {
        {"pasted image question", [] { return CreateForm<TConfirmBigImageForm>(); }},
        {"account notice", [] { return CreateForm<TAnonymAlertForm>(); }},
    };
    // The language is set before the dialog is created, and each pairing gets a fresh dialog, so
    // no text or size carries over from the language before.
    for (int locale : {1033, 1049, 1036}) {
        GLocalizer.get()->SetLocaleID(locale);
        for (const auto& [name, create] : dialogs) {
            QPointer<TCustomPXNForm> form = create();
            form->Localize();
            form->show();
            // The condition never holds, so this spends its 50 ms running events, which lets the
            // layout settle before labels are measured.
            WaitUntil([] { return false; }, 50);
            for (QLabel* label : form->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                SCOPED_TRACE(std::string(name) + " " + std::to_string(locale) + " " + label->objectName().toStdString());
                // A wrapping label can grow only downward, so its height at the present width
                // counts. A single-line label must fit its text's width and one line's height.
                if (label->wordWrap()) {
                    EXPECT_LE(label->heightForWidth(label->width()), label->height());
                } else {
                    EXPECT_LE(label->sizeHint().width(), label->width());
                    EXPECT_LE(label->fontMetrics().height(), label->height());
                }
            }
            delete form.data();
        }
    }
}
