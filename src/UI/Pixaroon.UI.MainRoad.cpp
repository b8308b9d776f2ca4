/*
 * Gives PXNForms three makers that create a form when called and return it as an interface, so
 * callers need not know the form classes.
 */
#include "Pixaroon.UI.MainRoad.h"

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CaptureForm.h"
#include "Pixaroon.UI.EditImageForm.h"
#include "Pixaroon.UI.EditVideoForm.h"

void InstallMainRoadForms()
{
    PXNForms.CreateCaptureForm = []() -> ICaptureForm* { return CreateForm<TCaptureForm>(); };
    PXNForms.CreateEditImageForm = []() -> IEditImageForm* { return CreateForm<TEditImageForm>(); };
    PXNForms.CreateEditVideoForm = []() -> IEditVideoForm* { return CreateForm<TEditVideoForm>(); };
}
