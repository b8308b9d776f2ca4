#include "Pixaroon.UI.ShellForms.h"

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.UI.LinksForm.h"
#include "Pixaroon.UI.MenuForm.h"

void InstallShellForms()
{
    PXNForms.CreateDropZoneForm = []() -> IDropZoneForm* { return CreateForm<TDropZoneForm>(); };
    PXNForms.CreateMenuForm = []() -> IMenuForm* { return CreateForm<TMenuForm>(); };
    PXNForms.CreateLinksForm = []() -> ILinksForm* { return CreateForm<TLinksForm>(); };
}
