#pragma once
// A page of the settings window. The window owns its pages: it fills them from the settings
// (with its loading flag set, so no save runs meanwhile), saves when a page says a control
// changed, re-translates them when the language changes, and gives the shown page the keys first.
// The pages live in units of their own so the window stays small.

#include <QChar>
#include <QWidget>

class TConfigPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Fills the controls from the settings object.
    virtual void LoadConfig() = 0;
    // Writes to the settings object what the user changed on the page.
    virtual void SaveConfig() = 0;
    // Settings changed outside the window: controls the user left alone show the stored values.
    virtual void FollowConfig() {}
    // Sets every text of the page in the current language.
    virtual void Localize() = 0;
    // Sets the hints of the page's controls.
    virtual void InitHints() {}
    // The page has become the shown one (also at the window's first show).
    virtual void PageShown() {}
    // Something the page shows changed outside the window (servers list, sign-in state).
    virtual void Refresh() {}
    // Keys reach the shown page before the window; true when the page used the key.
    virtual bool PageKeyDown(int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift)
    {
        Q_UNUSED(AKey);
        Q_UNUSED(AKeyChar);
        Q_UNUSED(AShift);
        return false;
    }

signals:
    // A control's value changed: the window saves unless it is loading.
    void Changed();
    // The page asks the window to show another page (by tab index).
    void ShowPageRequested(int AIndex);
};

// The pages built in their own units; the window puts them in its tabs in this order:
// Profile, Main, Hotkeys, Proxy, Servers.
TConfigPage* CreateProfilePage(QWidget* AParent);
TConfigPage* CreateProxyPage(QWidget* AParent);
TConfigPage* CreateServersPage(QWidget* AParent);
