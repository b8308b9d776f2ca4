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
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    chkProxyUse->setChecked(cfg->GetProxyActive());
    chkProxyUseChange();
    edtProxyHost->setText(cfg->GetProxyHost());
    edtProxyPort->setText(QString::number(cfg->GetProxyPort()));
    chkProxyAuthorization->setChecked(cfg->GetProxyAuthorization());
    edtProxyUserName->setText(cfg->GetProxyUser());
    edtProxyPassword->setText(cfg->GetProxyPassword());
}

void TConfigProxyPage::SaveConfig()
{
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    cfg->SetProxyActive(chkProxyUse->isChecked());
    cfg->SetProxyHost(edtProxyHost->text());
    cfg->SetProxyPort(PortFromText(edtProxyPort->text()));
    cfg->SetProxyAuthorization(chkProxyAuthorization->isChecked());
    cfg->SetProxyUser(edtProxyUserName->text());
    cfg->SetProxyPassword(edtProxyPassword->text());
}

void TConfigProxyPage::Localize()
{
    chkProxyUse->setText(PageText(txtUseProxy));
    lblProxyHost->setText(PageText(txtHost));
    lblProxyPort->setText(PageText(txtPort));
    chkProxyAuthorization->setText(PageText(txtAuthorizationRequired));
    lblProxyUserName->setText(PageText(txtLogin));
    lblProxyPassword->setText(PageText(txtPassword));
}

bool TConfigProxyPage::focusNextPrevChild(bool ANext)
{
    if (CycleFocus({chkProxyUse, edtProxyHost, edtProxyPort, chkProxyAuthorization, edtProxyUserName, edtProxyPassword},
                   ANext))
        return true;
    return TConfigPage::focusNextPrevChild(ANext);
}
