#pragma once
// The Proxy page of the settings window: the proxy the web operations use. Its values reach
// the settings with the window's next save (the page itself never asks for one); a host or port
// the web operations could not use is shown as refused and never stored.

#include "Pixaroon.UI.ConfigControls.h"
#include "Pixaroon.UI.ConfigPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TConfigProxyPage : public TConfigPage {
    Q_OBJECT
public:
    explicit TConfigProxyPage(QWidget* AParent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void FollowConfig() override;
    void Localize() override;

    // The port text as a number; 0 when it is not a port.
    static int PortFromText(const QString& AText);
    // Why a typed host or port cannot be stored (a text id), 0 when it can.
    static int HostProblem(const QString& AText);
    static int PortProblem(const QString& AText);

protected:
    bool focusNextPrevChild(bool ANext) override;

private:
    void chkProxyUseChange();
    void ShowProblems();

    QWidget* loProxy = nullptr;
    QCheckBox* chkProxyUse = nullptr;
    QLabel* lblProxyHost = nullptr;
    QLineEdit* edtProxyHost = nullptr;
    QLabel* lblProxyPort = nullptr;
    QLineEdit* edtProxyPort = nullptr;
    QCheckBox* chkProxyAuthorization = nullptr;
    QLabel* lblProxyUserName = nullptr;
    QLineEdit* edtProxyUserName = nullptr;
    QLabel* lblProxyPassword = nullptr;
    QLineEdit* edtProxyPassword = nullptr;
    TShownSettings FShown;
};
