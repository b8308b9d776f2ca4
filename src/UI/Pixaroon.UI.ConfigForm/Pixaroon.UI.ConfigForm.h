#pragma once
// The settings window: five pages under icon tabs, the window's height following the page.
// Every change is written at once; filling the controls writes nothing. The Main page (general
// options) and the Hotkeys page (global shortcut editor) live here; the other pages come from
// their own units through the page factories.

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.ConfigControls.h"
#include "Pixaroon.UI.ConfigPage.h"
#include "Pixaroon.UI.CustomDlgForm.h"

#include <QLineEdit>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

enum TConfigPageIndex { cpProfile, cpMain, cpHotKeys, cpProxy, cpServers, cpCount };

class TConfigForm : public TCustomDlgForm, public IConfigForm {
    Q_OBJECT
public:
    explicit TConfigForm(QWidget* AOwner = nullptr);
    ~TConfigForm() override;

    QWidget* loBody;
    QWidget* loTabs;
    QToolButton* btnProfile;
    QToolButton* btnMain;
    QToolButton* btnHotKeys;
    QToolButton* btnProxy;
    QToolButton* btnServers;
    QFrame* LineLeft;
    QFrame* LineRight;
    QStackedWidget* tcConfig;

    void AfterConstruction() override;
    void DoFirstShow() override;
    void Localize() override;
    void InitHints() override;
    void FormKeyDown(QObject* ASender, int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift) override;

    // IConfigForm
    QWidget* GetWidget() override { return this; }
    void RefreshServers() override;

    TConfigPage* Page(int AIndex) const { return (AIndex >= 0 && AIndex < cpCount) ? FPages[AIndex] : nullptr; }
    int ActivePage() const;
    void SetActivePage(int AIndex);
    // The window's least height while page AIndex is shown.
    static int PageHeight(int AIndex);
    // The window's height while page AIndex is shown: more where the page's texts need it, never
    // more than the work area.
    int WindowHeight(int AIndex) const;
    // The work area the window fits in (tests put their own here).
    static inline std::function<QRect()> WorkAreaProvider;

    void LoadConfigControls();
    // Writes what the user changed on the pages and the settings file; nothing while loading.
    void SaveConfigControls();
    // Shows settings changed outside the window in the controls the user left alone.
    void FollowConfigControls();
    bool IsLoading() const { return FLoading; }
    // The language chosen on the Main page: tell the listeners, switch, save, translate the window.
    void ChangeLanguage(int ALocaleID);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void AlignTopPanel() override;

private:
    void tcConfigChange();
    void LayoutTabs();
    QRect WorkArea() const;
    void PlaceOnScreen();
    void KeepWrappedLines(TConfigPage* APage);

    TConfigPage* FPages[cpCount] = {};
    QButtonGroup* FTabGroup = nullptr;
    bool FLoading = false;
    bool FLoaded = false;
};

// ---------------------------------------------------------------- Main page

class TConfigMainPage : public TConfigPage {
    Q_OBJECT
public:
    explicit TConfigMainPage(QWidget* AParent);

    QWidget* loSett;
    QLabel* lblSettLanguage;
    QComboBox* cmbSettLng;
    QCheckBox* chkSettAutoStart;
    QCheckBox* chkSettAutoCheckUpdates;
    QLabel* lblSettCheckUpdates;
    QCheckBox* chkSettShowDropZone;
    QCheckBox* chkSettPlaySounds;
    QCheckBox* chkSettShowHints;
    QCheckBox* chkSettOpenBrowser;
    QCheckBox* chkSettLinkWindow;
    QCheckBox* chkSettShortLinks;
    QLabel* lblSettExpire;
    QComboBox* cmbSettExpire;
    QLabel* lblSettTrayAction;
    QComboBox* cmbSettTrayAction;
    QLabel* lblSettScreenCapture;
    QFrame* lnSettLeft;
    QFrame* lnSettRight;
    QCheckBox* chkSettShowZoomTool;
    QCheckBox* chkSettShowSizePane;
    QCheckBox* chkSettInstantUpload;
    QLabel* lblSettFormat;
    QComboBox* cmbSettFormatImage;
    QCheckBox* chkSettSave;
    QLineEdit* edtSettSaveFolder;
    QToolButton* btnSettSaveForlder;
    QLabel* lblSettTempFolder;
    QLineEdit* edtSettTempFolder;
    QToolButton* btnSettTempFolder;
    QLabel* lblSettAudioIn;
    QComboBox* cmbSettAudioIn;

    void LoadConfig() override;
    void SaveConfig() override;
    void FollowConfig() override;
    void Localize() override;

    // The audio inputs offered after "Default" (tests put their own list here).
    static std::function<QStringList()> AudioInputs;
    // The folder picker (tests put their own here).
    static std::function<bool(QString&)> PickFolder;

signals:
    void LanguageChosen(int ALocaleID);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FillItems(QComboBox* ACombo, std::initializer_list<int> ATextIds);
    void FillExpireItems();
    void FillTrayActionItems();
    void FillLanguageItems();
    void FillAudioItems();
    void FolderClick(QLineEdit* AEdit);
    void AudioInChange();
    void BindSettings();
    bool FFilling = false;
    TShownSettings FShown;
};

// ---------------------------------------------------------------- Hotkeys page

class TConfigHotKeysPage;

// A read-only edit that takes a key combination instead of text.
class THotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    THotKeyEdit(TConfigHotKeysPage* APage, int AId, QWidget* AParent);
    int Id() const { return FId; }
    // Key byte and modifier bits, as stored.
    int Value() const { return FValue; }
    void SetValue(int AValue) { FValue = AValue; }
    // "neutral", "error" or "valid".
    QString State() const { return property("hkState").toString(); }
    void SetState(const QString& AState);
    // A combination was refused: it stays shown as refused until a new key or the focus leaves.
    bool Refused() const { return FRefused; }
    void SetRefused(bool ARefused) { FRefused = ARefused; }

protected:
    bool event(QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void contextMenuEvent(QContextMenuEvent* AEvent) override;

private:
    TConfigHotKeysPage* FPage;
    int FId;
    int FValue = 0;
    bool FRefused = false;
};

class TConfigHotKeysPage : public TConfigPage {
    Q_OBJECT
public:
    explicit TConfigHotKeysPage(QWidget* AParent);

    // The edits in the page's row order (ids 1, 6, 2, 9, 3, 7, 4, 8, 10).
    QList<THotKeyEdit*> Edits;
    QList<QLabel*> Labels;
    QLabel* imgHKAbout;
    QLabel* lblHKAbout;
    QPushButton* btnHKSetDefault;
    QToolButton* btnHKClear;

    THotKeyEdit* EditOf(int AId) const;

    void LoadConfig() override;
    void SaveConfig() override;
    void Localize() override;
    bool PageKeyDown(int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift) override;

    // Whether AValue suits hot key AId: the shape (a mapped key with a modifier, or print screen),
    // not reserved, not stored for another id, and accepted by a test registration with the
    // system when ASystem is set. False without the hot-key service.
    bool CheckHotKey(int AId, int AValue, bool ASystem = true);
    // Shows the edit's value in the neutral or refused style; answers the check.
    bool ShowHotKey(THotKeyEdit* AEdit);
    void SetDefaults();
    void ClearClick();
    void AboutClick();

    // The key byte of a key event: the physical key's unshifted symbol, else the Qt key, else
    // the letter (a Cyrillic letter gives the Latin letter on the same key).
    int KeyOfEvent(const QKeyEvent* AEvent) const;
    static int TranslateHotKeyChar(int AKey, QChar AChar);
    static bool IsReserved(int AValue);

    // The edit's handlers.
    void EditEnter(THotKeyEdit* AEdit);
    void EditExit(THotKeyEdit* AEdit);
    void EditKeyDown(THotKeyEdit* AEdit, QKeyEvent* AEvent);
    void EditKeyUp(THotKeyEdit* AEdit, QKeyEvent* AEvent);
    void EditMouseEnter(THotKeyEdit* AEdit);
    void EditMouseLeave(THotKeyEdit* AEdit);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ModState(THotKeyEdit* AEdit, const QKeyEvent* AEvent);
    void Accept(THotKeyEdit* AEdit);
    void EndEditing();
};

TConfigPage* CreateMainPage(QWidget* AParent);
TConfigPage* CreateHotKeysPage(QWidget* AParent);
