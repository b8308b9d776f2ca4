#pragma once
// The Servers page of the settings window: the built-in server and the user's FTP servers, one
// row each; the chosen FTP server is edited in a call-out beside its row and checked on a
// worker. The servers live in the settings; a row's number is its position in the list + 1.

#include "Pixaroon.Intf.Upload.h"
#include "Pixaroon.UI.ConfigPage.h"

#include <QFrame>
#include <QPointer>
#include <atomic>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The details panel: a rounded panel whose arrow on the left points at the chosen row.
class TServerCallout : public QFrame {
    Q_OBJECT
public:
    explicit TServerCallout(QWidget* AParent = nullptr);
    static constexpr int CalloutWidth = 10;
    static constexpr int CalloutLength = 6;
    // Distance of the arrow's top from the panel's top.
    void SetCalloutOffset(int AValue);
    int GetCalloutOffset() const { return FOffset; }
protected:
    void paintEvent(QPaintEvent* AEvent) override;
private:
    int FOffset = 20;
};

class TConfigServersPage : public TConfigPage {
    Q_OBJECT
public:
    explicit TConfigServersPage(QWidget* AParent = nullptr);
    ~TConfigServersPage() override;

    void LoadConfig() override;
    // Stores the fields of the edited server that were typed and not yet stored.
    void SaveConfig() override;
    void Localize() override;
    void Refresh() override;

    static constexpr int MaxServers = 9;
    // Time limits of the connection check.
    static constexpr int CheckConnectTimeoutMs = 3000;
    static constexpr int DefaultCheckTimeoutMs = 15000;
    void SetCheckTimeout(int AMs) { FCheckTimeoutMs = AMs; }
    // A running check (the button is disabled meanwhile).
    bool CheckRunning() const { return FCheckRunning; }

    // The first of "New", "New 2", "New 3", ... that no server in AServers is named.
    static QString UniqueNewName(const TRef<IUploadServerList>& AServers, const QString& ABase);

protected:
    bool focusNextPrevChild(bool ANext) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void FillServerList();
    void rbSrvChange(QRadioButton* ASender);
    void ShowServerDetails(QRadioButton* ASender);
    void btnSrvAddClick();
    void btnSrvDelClick();
    void btnSrvCheckClick();
    void CheckDone(const TRef<IUploadServer>& AServer, int ACode, const QString& AMessage);
    // A field of the edited server typed whole (the edit is left or Enter pressed): stored unless
    // it is refused; AClearsCheck: it changes where uploads go.
    void FieldEdited(QLineEdit* AEdit, bool AClearsCheck);
    void CommitFields();
    void PaintRow(int ATag, bool AChecked);
    // Shows the field's problem while it is typed.
    void ShowProblem(QLineEdit* AEdit);
    // Why a field cannot be stored (a text id), 0 when it can.
    int FieldProblem(QLineEdit* AEdit) const;
    TRef<IUploadServerList> Servers() const;

    QWidget* loSrvList = nullptr;
    QWidget* loSrvPixaroon = nullptr;
    QRadioButton* rbSrvPixaroon = nullptr;
    QPushButton* btnSrvAdd = nullptr;
    QButtonGroup* FGroup = nullptr;

    QWidget* loSrvPixaroonInfo = nullptr;
    QLabel* imgSrvCloud = nullptr;
    QLabel* lblSrvPixaroonInfo = nullptr;

    TServerCallout* pnlSrvDetails = nullptr;
    QWidget* loSrvServer = nullptr;
    QLabel* lblSrvName = nullptr;
    QLineEdit* edtSrvName = nullptr;
    QLabel* lblSrvAddress = nullptr;
    QLineEdit* edtSrvAddress = nullptr;
    QLabel* lblSrvBaseURL = nullptr;
    QToolButton* imgSrvBaseURLHint = nullptr;
    QLineEdit* edtSrvBaseURL = nullptr;
    QLabel* lblSrvFolder = nullptr;
    QLineEdit* edtSrvFolder = nullptr;
    QCheckBox* chkSrvPassiveMode = nullptr;
    QLabel* lblSrvUserName = nullptr;
    QLineEdit* edtSrvUserName = nullptr;
    QLabel* lblSrvPassword = nullptr;
    QLineEdit* edtSrvPassword = nullptr;
    QToolButton* btnSrvDel = nullptr;
    QPushButton* btnSrvCheck = nullptr;

    TRef<IUploadServer> FEditServer;
    // The server whose values the fields show.
    TRef<IUploadServer> FShownServer;
    QPointer<QRadioButton> FEditServerRB;
    bool FFilling = false;
    bool FCheckRunning = false;
    int FCheckTimeoutMs = DefaultCheckTimeoutMs;
    // Set when the page goes: a running check then stops at its next progress call.
    std::shared_ptr<std::atomic<bool>> FCheckCancel;
};
