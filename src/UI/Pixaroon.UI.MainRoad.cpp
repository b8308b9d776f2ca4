#include "Pixaroon.UI.MainRoad.h"

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CaptureForm.h"

void InstallMainRoadForms()
{
    PXNForms.CreateCaptureForm = []() -> ICaptureForm* { return CreateForm<TCaptureForm>(); };
}
