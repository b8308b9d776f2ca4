/*
 * Finds a form's tool buttons by object name and hands each to the caller with its translated
 * hint, leaving it to the caller how the hint is shown. The texts are made anew on every call, so
 * a change of language needs another call.
 */
#include "Pixaroon.UI.ToolGlyphs.h"

#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SysUtils.h"

void AddToolBarHints(const QWidget* AForm, const std::function<void(QWidget*, const QString&)>& AAdd)
{
    const QString shift = QStringLiteral("\u21E7"), alt = QStringLiteral("\u2325"), ctrl = QStringLiteral("\u2303");
    // Names must equal the buttons' object names. The key signs are passed in the order in which
    // each text expects them.
    const struct {
        const char* Name;
        QString Text;
    } hints[] = {
        {"btnUndo", LocalizeFmt(txtUndoHint, {HotKeyToText(HotKeyControl | 'Z')})},
        {"btnRedo", LocalizeFmt(txtRedoHint, {HotKeyToText(HotKeyControl | HotKeyShift | 'Z')})},
        {"btnMove", LocalizeFmt(txtMoveHint, {alt, ctrl})},
        {"btnArrow", LocalizeFmt(txtArrowHint, {shift})},
        {"btnSimpleText", ::Localize(txtTextHint)},
        {"btnText", ::Localize(txtCommentHint)},
        {"btnNumber", ::Localize(txtNumbersHint)},
        {"btnLine", ::Localize(txtLineHint)},
        {"btnRectangle", LocalizeFmt(txtRectangleHint, {shift, alt, ctrl})},
        {"btnEllipse", LocalizeFmt(txtEllipseHint, {shift, alt, ctrl})},
        {"btnMarker", ::Localize(txtMarkerHint)},
        {"btnPen", ::Localize(txtPenHint)},
        {"btnBlur", ::Localize(txtBlurHint)},
        {"btnColorPicker", ::Localize(txtColorSizePicker)},
        {"btnScale", ::Localize(txtResetZoom)},
    };
    // A button the form does not have is skipped, so windows with fewer tools can share the table.
    for (const auto& h : hints)
        if (QWidget* w = AForm->findChild<QWidget*>(QString::fromLatin1(h.Name)))
            AAdd(w, h.Text);
}
