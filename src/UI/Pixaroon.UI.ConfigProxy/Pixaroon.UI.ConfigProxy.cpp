#include "Pixaroon.UI.ConfigProxy.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.UI.ConfigControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TConfigPage* CreateProxyPage(QWidget* AParent) { return new TConfigProxyPage(AParent); }

TConfigProxyPage::TConfigProxyPage(QWidget* AParent) : TConfigPage(AParent)
{
    setObjectName(QStringLiteral("tabProxy"));
    auto* grid = new QGridLayout(this);
    loProxy = new QWidget(this);
    loProxy->setObjectName(QStringLiteral("loProxy"));
    loProxy->setFixedSize(377, 217);
    grid->addWidget(loProxy, 0, 0, Qt::AlignCenter);

    auto check = [this](const char* AName, int AX, int AY) {
        auto* c = new QCheckBox(loProxy);
        c->setObjectName(QLatin1String(AName));
        c->move(AX, AY);
        c->resize(370, 22);
        return c;
    };
    auto label = [this](const char* AName, int AY) {
        auto* l = new QLabel(loProxy);
        l->setObjectName(QLatin1String(AName));
        l->setGeometry(4, AY - 4, 76, 22);
        return l;
    };
    auto edit = [this](const char* AName, int AX, int AY, int AWidth) {
        auto* e = new QLineEdit(loProxy);
        e->setObjectName(QLatin1String(AName));
        e->setGeometry(AX, AY, AWidth, 30);
        return e;
    };
    chkProxyUse = check("chkProxyUse", 4, 2);
    lblProxyHost = label("lblProxyHost", 37);
    edtProxyHost = edit("edtProxyHost", 55, 30, 291);
    lblProxyPort = label("lblProxyPort", 77);
    edtProxyPort = edit("edtProxyPort", 55, 70, 57);
    // ASCII digits only: other scripts' digits would not convert to a port.
    edtProxyPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edtProxyPort));
    chkProxyAuthorization = check("chkProxyAuthorization", 4, 113);
    lblProxyUserName = label("lblProxyUserName", 149);
    edtProxyUserName = edit("edtProxyUserName", 82, 143, 160);
    lblProxyPassword = label("lblProxyPassword", 193);
    edtProxyPassword = edit("edtProxyPassword", 82, 186, 160);
    edtProxyPassword->setEchoMode(QLineEdit::Password);

    connect(chkProxyUse, &QCheckBox::toggled, this, [this] { chkProxyUseChange(); });
    chkProxyUseChange();
    for (QLineEdit* e : {edtProxyHost, edtProxyPort})
        connect(e, &QLineEdit::textChanged, this, [this] { ShowProblems(); });

    using C = IConfig;
    FShown.AddCheck(chkProxyUse, [](C& c) { return c.GetProxyActive(); }, [](C& c, bool v) { c.SetProxyActive(v); });
    FShown.AddText(edtProxyHost, [](C& c) { return c.GetProxyHost(); }, [](C& c, const QString& v) { c.SetProxyHost(v); },
                   [](const QString& v) { return HostProblem(v) == 0; });
    FShown.AddText(edtProxyPort, [](C& c) { return QString::number(c.GetProxyPort()); },
                   [](C& c, const QString& v) { c.SetProxyPort(PortFromText(v)); },
                   [](const QString& v) { return PortProblem(v) == 0; });
    FShown.AddCheck(chkProxyAuthorization, [](C& c) { return c.GetProxyAuthorization(); },
                    [](C& c, bool v) { c.SetProxyAuthorization(v); });
    FShown.AddText(edtProxyUserName, [](C& c) { return c.GetProxyUser(); }, [](C& c, const QString& v) { c.SetProxyUser(v); });
    FShown.AddText(edtProxyPassword, [](C& c) { return c.GetProxyPassword(); },
                   [](C& c, const QString& v) { c.SetProxyPassword(v); });
}

int TConfigProxyPage::HostProblem(const QString& AText)
{
    for (const QChar c : AText)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return txtProxyHostInvalid;
    return 0;
}

int TConfigProxyPage::PortProblem(const QString& AText)
{
    // Empty or 0: no port of the user's, the proxy's own is used.
    if (AText.trimmed().isEmpty())
        return 0;
    bool ok = false;
    const int port = AText.trimmed().toInt(&ok);
    return ok && port >= 0 && port <= 65535 ? 0 : txtProxyPortInvalid;
}

void TConfigProxyPage::ShowProblems()
{
    const int host = HostProblem(edtProxyHost->text());
    const int port = PortProblem(edtProxyPort->text());
    ShowRefused(edtProxyHost, host ? PageText(host) : QString());
    ShowRefused(edtProxyPort, port ? PageText(port) : QString());
}

void TConfigProxyPage::chkProxyUseChange()
{
    // User and password follow "use proxy", not "authorization".
    const bool on = chkProxyUse->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(edtProxyHost), static_cast<QWidget*>(edtProxyPort),
                       static_cast<QWidget*>(lblProxyHost), static_cast<QWidget*>(lblProxyPort),
                       static_cast<QWidget*>(chkProxyAuthorization), static_cast<QWidget*>(edtProxyUserName),
                       static_cast<QWidget*>(edtProxyPassword), static_cast<QWidget*>(lblProxyUserName),
                       static_cast<QWidget*>(lblProxyPassword)})
        w->setEnabled(on);
}

int TConfigProxyPage::PortFromText(const QString& AText)
{
    bool ok = false;
    const int port = AText.trimmed().toInt(&ok);
    return ok && port >= 0 && port <= 65535 ? port : 0;
}

void TConfigProxyPage::LoadConfig()
{
    if (const TRef<IConfig> cfg = PXNConfig.get())
        FShown.Load(*cfg);
    chkProxyUseChange();
}

void TConfigProxyPage::SaveConfig()
{
    if (const TRef<IConfig> cfg = PXNConfig.get())
        FShown.Save(*cfg);
}

void TConfigProxyPage::FollowConfig()
{
    if (const TRef<IConfig> cfg = PXNConfig.get())
        FShown.Follow(*cfg);
}

void TConfigProxyPage::Localize()
{
    chkProxyUse->setText(PageText(txtUseProxy));
    lblProxyHost->setText(PageText(txtHost));
    lblProxyPort->setText(PageText(txtPort));
    chkProxyAuthorization->setText(PageText(txtAuthorizationRequired));
    lblProxyUserName->setText(PageText(txtLogin));
    lblProxyPassword->setText(PageText(txtPassword));
    ShowProblems();
}

bool TConfigProxyPage::focusNextPrevChild(bool ANext)
{
    if (CycleFocus({chkProxyUse, edtProxyHost, edtProxyPort, chkProxyAuthorization, edtProxyUserName, edtProxyPassword},
                   ANext))
        return true;
    return TConfigPage::focusNextPrevChild(ANext);
}
