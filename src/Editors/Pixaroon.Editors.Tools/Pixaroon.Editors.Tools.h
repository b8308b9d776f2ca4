#pragma once
// The annotation objects of the image editor.

#include "Pixaroon.Editors.Tools.Base.h"
#include "Pixaroon.Editors.Tools.Blur.h"
#include "Pixaroon.Editors.Tools.Image.h"
#include "Pixaroon.Editors.Tools.Line.h"
#include "Pixaroon.Editors.Tools.Number.h"
#include "Pixaroon.Editors.Tools.ObjectList.h"
#include "Pixaroon.Editors.Tools.Pen.h"
#include "Pixaroon.Editors.Tools.PointList.h"
#include "Pixaroon.Editors.Tools.Rectangle.h"
#include "Pixaroon.Editors.Tools.Registry.h"
#include "Pixaroon.Editors.Tools.Text.h"
#include "Pixaroon.Editors.Tools.TextBalloon.h"
