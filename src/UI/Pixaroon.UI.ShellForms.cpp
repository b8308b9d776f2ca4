/*
 * Fills the table PXNForms with functions that make the windows and return them as interfaces, so
 * code that opens a window need not know its class. It has to run before the openers do:
 * OpenConfigForm, for one, does nothing while its entry is empty.
 */
#include "Pixaroon.UI.ShellForms.h"

#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.ConfigForm.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.UI.EditFileListForm.h"
#include "Pixaroon.UI.EditTextForm.h"
#include "Pixaroon.UI.LinksForm.h"
#include "Pixaroon.UI.MenuForm.h"
#include "Pixaroon.UI.TutorialForm.h"
#include "Pixaroon.UI.UpdateForm.h"

void InstallShellForms()
{
    // Installing makes no window yet; that happens when an entry is called. The written return
    // type converts the class pointer to the interface.
    PXNForms.CreateDropZoneForm = []() -> IDropZoneForm* { return CreateForm<TDropZoneForm>(); };
    PXNForms.CreateMenuForm = []() -> IMenuForm* { return CreateForm<TMenuForm>(); };
    PXNForms.CreateLinksForm = []() -> ILinksForm* { return CreateForm<TLinksForm>(); };
    PXNForms.CreateEditTextForm = []() -> IEditTextForm* { return CreateForm<TEditTextForm>(); };
    // One settings window at a time: the openers look at ConfigForm first.
    PXNForms.CreateConfigForm = []() -> IConfigForm* { return CreateForm<TConfigForm>(); };
    PXNForms.CreateUploadFilesForm = []() -> IUploadFilesForm* { return CreateForm<TUploadFilesForm>(); };
    PXNForms.CreateTutorialForm = []() -> ITutorialForm* { return TTutorialForm::OpenOne(); };
    PXNForms.CreateUpdateForm = []() -> IUpdateForm* { return TUpdateForm::OpenOne(); };
}
