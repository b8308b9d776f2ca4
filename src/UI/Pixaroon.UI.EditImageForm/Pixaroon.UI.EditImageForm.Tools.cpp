// The tool bar, the colour and size call-out and the settings of the image editor window.
#include "Pixaroon.UI.EditImageForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Editors.Tools.Base.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.UI.ColorPicker.h"
#include "Pixaroon.UI.ToolGlyphs.h"
#include "Pixaroon.Utils.Localizer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {

// Keeps the tool bar, the call-outs and the stored settings in step with the editor. The editor's
// current graphic is the leading state: ToolClick changes it, UpdateTools derives the buttons and
// panels from it, and LoadToolState then fetches that tool's size and colour from the
// configuration. RestoreLastTool goes the same way by pressing a button in code and calling
// ToolClick.
TRef<IConfig> Cfg() { return PXNConfig.get(); }

} // namespace

void TEditImageForm::ToolClick(TSpeedBtn* AButton, TGraphic ATool)
{
    btnResize->SetIsPressed(false);
    // The button has already toggled when this runs. Releasing it puts the tool away, except for
    // btnNumber and btnMove, and UpdateTools then presses btnNumber again if its tool is still
    // active.
    if (AButton->GetIsPressed())
        FEditor->SetGraphic(ATool);
    else if (AButton != btnNumber && AButton != btnMove && FEditor->GetGraphic() == ATool)
        FEditor->SetGraphic(TGraphic::gtNone);
    UpdateTools();
    LoadToolState();
}

void TEditImageForm::UpdateTools()
{
    if (!FEditor || !btnColorPicker)
        return;
    const TGraphic tool = FEditor->GetGraphic();
    const bool resize = btnResize->GetIsPressed();
    // Each button carries its tool in the "tool" property; while the resize call-out is open none
    // of them is shown pressed.
    for (TSpeedBtn* b : {btnArrow, btnSimpleText, btnText, btnNumber, btnLine, btnRectangle, btnEllipse, btnMarker,
                         btnPen, btnBlur, btnCrop})
        b->SetIsPressed(!resize && b->property("tool").toInt() == int(tool));
    btnMove->SetIsPressed(tool == TGraphic::gtNone && !resize);
    if (btnColorPicker->GetIsPressed())
        btnResize->SetIsPressed(false);
    const TGraphicObjPtr sel = FEditor->SelectedObject();
    btnColorPicker->setVisible(HasColour(tool) || (sel && HasColour(sel->GraphicType())));
    pnlResize->setVisible(btnResize->GetIsPressed());
    pnlColorPicker->setVisible(btnColorPicker->GetIsPressed() && btnColorPicker->isVisible());
    PlaceCallouts();
    if (pnlResize->isVisible()) {
        // Each run with the call-out open puts back 100% and the picture's present size, so
        // numbers typed but not applied are lost. The guard keeps setValue from starting
        // tbResizeChange.
        FUpdatingResize = true;
        tbResize->setValue(100);
        edtWidth->setText(QString::number(FEditImage.width()));
        edtHeight->setText(QString::number(FEditImage.height()));
        FUpdatingResize = false;
        UpdateResizeScale();
        pnlResize->raise();
    }
    if (pnlColorPicker->isVisible()) {
        pnlColorPicker->SyncColorSizeButtons();
        pnlColorPicker->raise();
    }
    btnUndo->setEnabled(FEditor->GetCanUndo());
    btnRedo->setEnabled(FEditor->GetCanRedo());
    if (Cfg())
        Cfg()->SetLastTool(int(tool));
    UpdateColorGlyphs();
    update();
}

void TEditImageForm::CloseColorPicker()
{
    btnColorPicker->SetIsPressed(false);
    pnlColorPicker->hide();
    UpdateColorGlyphs();
}

void TEditImageForm::UpdateColorGlyphs()
{
    if (!btnColorPicker || !pnlColorPicker)
        return;
    UpdatePickerGlyphs(btnColorPicker, pnlColorPicker, *FEditor);
}

void TEditImageForm::SaveToolState() { pnlColorPicker->SaveToolState(); }

void TEditImageForm::LoadToolState()
{
    const TRef<IConfig> c = Cfg();
    if (!c)
        return;
    int size = 1, color = int(qint32(DefaultToolColor));
    c->GetToolState(int(FEditor->GetGraphic()), size, color);
    FEditor->SetToolSize(size);
    // The configuration holds the colour as a signed int; going through quint32 keeps its bits, so
    // -65536 is 0xFFFF0000 again.
    FEditor->SetToolColor(TAlphaColor(quint32(color)));
    pnlColorPicker->SyncColorSizeButtons();
    UpdateColorGlyphs();
}

void TEditImageForm::RestoreLastTool()
{
    const int last = Cfg() ? Cfg()->GetLastTool() : int(TGraphic::gtArrow);
    TSpeedBtn* b = loTools->findChild<TSpeedBtn*>(QString::fromLatin1(LastToolButtonName(last)));
    if (!b)
        b = btnMove;
    // ToolClick expects a button that has already toggled, so it is pressed by hand first.
    b->SetIsPressed(true);
    ToolClick(b, TGraphic(b->property("tool").toInt()));
}

void TEditImageForm::FillFormats()
{
    cmbFormat->clear();
    cmbFormat->addItem(::Localize(txtAuto));
    // The order is relied on elsewhere: the index is stored as the upload format and picks the
    // filter and suffix in btnSaveClick.
    for (const char* f : {"PNG", "JPEG", "GIF", "BMP", "TIFF"})
        cmbFormat->addItem(QString::fromLatin1(f));
    const int stored = Cfg() ? Cfg()->GetUploadFormat() : 0;
    cmbFormat->setCurrentIndex(std::clamp(stored, 0, cmbFormat->count() - 1));
}

void TEditImageForm::LoadSettings()
{
    const TRef<IConfig> c = Cfg();
    if (!c)
        return;
    const int format = c->GetUploadFormat();
    if (cmbFormat->count())
        cmbFormat->setCurrentIndex(format >= 0 && format < cmbFormat->count() ? format : 0);
    TCustomEditForm::LoadSettings();
    FEditor->SetToolColor(TAlphaColor(quint32(c->GetLastColor())));
    FEditor->SetToolSize(c->GetLastSize());
    pnlColorPicker->SyncColorSizeButtons();
    FKeepAspectRatio = true;
    // Comes last because it ends in LoadToolState, which sets the size and colour for the restored
    // tool over the general ones above.
    RestoreLastTool();
}

void TEditImageForm::SaveSettings()
{
    TCustomEditForm::SaveSettings();
    Cfg()->SetUploadFormat(cmbFormat->currentIndex());
}

void TEditImageForm::cmbServerChange()
{
    TCustomEditForm::cmbServerChange();
    // Skipped as long as the quality label does not exist.
    if (lblQuality)
        PlacePasswordAndFormatRows(lblQuality, cmbFormat);
}
