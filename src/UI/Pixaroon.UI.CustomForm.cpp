#include "Pixaroon.UI.CustomForm.h"

#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.Dialogs.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.Memory.h"
#include "Pixaroon.UI.HintManager.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QTextDocument>
#include <QWindow>
#include <cmath>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define PXN_FORM_XCB 1
#endif

TCustomPXNForm::TCustomPXNForm(QWidget* AOwner) : QWidget(AOwner, Qt::Window)
{
}

TCustomPXNForm::~TCustomPXNForm()
{
    // Frees every hint, which leaves each control as it was.
    delete FHintManager;
    FHintManager = nullptr;
}

QString TCustomPXNForm::ClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

void TCustomPXNForm::AfterConstruction()
{
    FIsFirstShow = true;
    const QPointF pointer = QCursor::pos();
    FScreenScale = GetScaleAtPoint(QPointF(std::trunc(pointer.x()), std::trunc(pointer.y())));
    FWindowMove = Create<TPXNWindowMove>(
        this, [this](QWidget* AForm, const QPointF& AOffset) { return DoMoving(AForm, AOffset); });
    // One application style book; the drop zone no longer owns it, so every window,
    // the drop zone included, just makes sure it is loaded.
    LoadStyleBook();
    // The boxes of the dialog routines need the windows layer; install it once.
    if (!GetDialogService())
        InstallDialogForms();
    FHintManager = new THintManager(this);
    Localize();
    setContentsMargins(20, 20, 20, 20);
}

bool TCustomPXNForm::DoMoving(QWidget*, const QPointF&)
{
    return true;
}

void TCustomPXNForm::InitHints()
{
    if (FHintManager)
        FHintManager->Clear();
}

void TCustomPXNForm::Localize()
{
    InitHints();
}

void TCustomPXNForm::MakeBorderless(bool AStayOnTop)
{
    Qt::WindowFlags f = windowFlags() | Qt::FramelessWindowHint;
    if (AStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    setWindowFlags(f);
    FBorderless = true;
    if (TCompositorWatch* watch = TCompositorWatch::Instance())
        connect(watch, &TCompositorWatch::Changed, this, &TCustomPXNForm::CompositorChanged, Qt::UniqueConnection);
    UpdateLook();
}

void TCustomPXNForm::UpdateLook()
{
    // A window picks its visual once, when it is made: one made opaque stays opaque.
    const bool made = testAttribute(Qt::WA_WState_Created);
    const bool alpha = !made || (windowHandle() && windowHandle()->format().hasAlpha());
    const bool translucent = alpha && TranslucentWindowsSupported();
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    FOpaqueLook = !translucent;
}

void TCustomPXNForm::CompositorChanged()
{
    if (!FBorderless)
        return;
    UpdateLook();
    // The windows shape themselves as they are resized: once more for the new look.
    QResizeEvent again(size(), size());
    QCoreApplication::sendEvent(this, &again);
    update();
}

bool TCustomPXNForm::event(QEvent* AEvent)
{
    // Before a paint: the window's pixels are made (as the paint would make them) and asked for
    // as huge pages before anything is written into them. A large window's first paint into
    // thousands of fresh small pages costs tens of milliseconds on a virtual machine: the
    // capture overlay at every capture, the editor as it opens.
    if (AEvent->type() == QEvent::UpdateRequest && isWindow() && isVisible()) {
        if (QBackingStore* store = backingStore()) {
            if (store->size() != size())
                store->resize(size());
            const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
            if (image && image->constBits() != FHugePixels) {
                FHugePixels = image->constBits();
                PreferHugePages(image->constBits(), size_t(image->sizeInBytes()));
            }
        }
    }
    return QWidget::event(AEvent);
}

void TCustomPXNForm::paintEvent(QPaintEvent* AEvent)
{
    // Without a compositor a transparent margin would show as black: draw an opaque look.
    if (FOpaqueLook) {
        QPainter p(this);
        const TStyleRecipe* r = GetStyleBook()->Recipe(QStringLiteral("panelwithglow"));
        p.fillRect(rect(), r ? QColor::fromRgba(r->Fill) : palette().window().color());
    }
    QWidget::paintEvent(AEvent);
}

void TCustomPXNForm::showEvent(QShowEvent* AEvent)
{
    if (FIsFirstShow) {
        try {
            DoFirstShow();
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TCustomPXNForm.DoShow in window %s"), {ClassName()});
        }
        FIsFirstShow = false;
    }
    QWidget::showEvent(AEvent);
}

int TCustomPXNForm::ShowModal()
{
    QPointer<TCustomPXNForm> self(this);
    FModalResult = mrNone;
    // Modality changes only while the window is hidden.
    if (isVisible())
        hide();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    int result = FModalResult;
    if (!result && isVisible()) {
        QEventLoop loop;
        FModalLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        if (self) {
            FModalLoop = nullptr;
            result = FModalResult;
        } else {
            result = loop.property("modalResult").toInt();
        }
    }
    if (!result)
        result = mrCancel;
    if (self) {
        FModalResult = result;
        // Qt lets a modal window go from its list of blocking windows only when it hides as a
        // modal one: a window made non-modal while visible would block the others for good.
        // So the box goes first, then its modality.
        if (isVisible())
            close();
        if (self && isVisible())
            hide();
        if (self)
            setWindowModality(Qt::NonModal);
    }
    return result;
}

void TCustomPXNForm::SetModalResult(int AValue)
{
    FModalResult = AValue;
    if (FModalLoop && AValue != mrNone) {
        FModalLoop->setProperty("modalResult", AValue);
        FModalLoop->exit(AValue);
        FModalLoop = nullptr;
    }
}

void TCustomPXNForm::closeEvent(QCloseEvent* AEvent)
{
    QWidget::closeEvent(AEvent);
    if (AEvent->isAccepted() && FModalLoop) {
        QEventLoop* loop = FModalLoop;
        FModalLoop = nullptr;
        loop->setProperty("modalResult", FModalResult ? FModalResult : mrCancel);
        loop->exit(0);
    }
}

void WaitForUnmap()
{
#ifdef PXN_FORM_XCB
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* c = x11->connection()) {
            xcb_flush(c);
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
    }
#endif
}

QString PlainTip(const QString& AText)
{
    return AText.isEmpty() ? AText : Qt::convertFromPlainText(AText, Qt::WhiteSpaceNormal);
}
