#pragma once
// The base of every window: the display scale at creation, drag-to-move by the body and by
// registered handles (with a per-window veto), the application's style book, the hint
// call-outs, texts through a Localize that can run again, a first-show hook that runs once
// (its failure is logged and the window still shows) and a 20-point margin around the content.
//
// Windows are made in two phases so that the hooks the base calls reach the derived window:
// CreateForm<TMyForm>(owner) constructs, then runs AfterConstruction.

#include "Intf.Base.h"
#include "Pixaroon.Utils.Window.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

class THintManager;

class TCustomPXNForm : public QWidget {
    Q_OBJECT
public:
    // AOwner: the owning window (the new window stays on top of it), or nullptr.
    explicit TCustomPXNForm(QWidget* AOwner = nullptr);
    ~TCustomPXNForm() override;

    // Second phase of construction; overrides call the inherited step first.
    virtual void AfterConstruction();

    // Hooks, in this order after the widget's own.
    virtual void InitOnFirstShow() {}
    // The same hook under the name the windows use; the base runs InitOnFirstShow.
    virtual void DoFirstShow() { InitOnFirstShow(); }
    virtual bool DoMoving(QWidget* AForm, const QPointF& AOffset);
    virtual void InitHints();
    virtual void Localize();

    THintManager* GetHintManager() const { return FHintManager; }
    TRef<IPXNWindowMove> GetWindowMove() const { return FWindowMove; }
    float GetScreenScale() const { return FScreenScale; }
    bool GetIsFirstShow() const { return FIsFirstShow; }
    // The window's class name as the log and the style book see it.
    QString ClassName() const;

    // Modal showing: returns the modal result once the window ends (closing gives mrCancel
    // unless a result was set). The window may free itself as it closes.
    int ShowModal();
    bool IsModal() const { return FModalLoop != nullptr; }
    int GetModalResult() const { return FModalResult; }
    // Ends a modal window with AValue (non-zero); on a non-modal window it is only stored.
    void SetModalResult(int AValue);

    // Borderless and transparent when a compositor allows it; otherwise borderless and opaque.
    // The look follows a compositor that starts or stops later.
    void MakeBorderless(bool AStayOnTop = false);
    bool GetOpaqueLook() const { return FOpaqueLook; }

protected:
    bool event(QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

    THintManager* FHintManager = nullptr;
    bool FIsFirstShow = true;
    TRef<IPXNWindowMove> FWindowMove;
    float FScreenScale = 1.0f;

private:
    void UpdateLook();
    void CompositorChanged();

    QEventLoop* FModalLoop = nullptr;
    int FModalResult = 0;
    bool FBorderless = false;
    bool FOpaqueLook = false;
    const void* FHugePixels = nullptr;
};

// Constructs a window and runs its second phase.
template <class T, class... Args>
T* CreateForm(Args&&... AArgs)
{
    T* form = new T(std::forward<Args>(AArgs)...);
    try {
        form->AfterConstruction();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

// The one window a form variable holds, brought to the front (shown first when AShow), or a new
// one when there is none.
template <class T, class TVar>
T* OpenOneForm(const TVar& AVar, bool AShow)
{
    if (auto* form = dynamic_cast<T*>(AVar.get())) {
        if (AShow)
            form->ShowWindow();
        form->RaiseWindow();
        return form;
    }
    return CreateForm<T>();
}

// Returns once the X server has handled every request of ours sent so far (a round trip): a
// window hidden before it is unmapped, so a grab that follows never sees it.
void WaitForUnmap();

// A tip that shows AText as it is (a file name, a path, a reason): Qt reads a tip that looks
// like markup as markup, with its pictures and links.
QString PlainTip(const QString& AText);

