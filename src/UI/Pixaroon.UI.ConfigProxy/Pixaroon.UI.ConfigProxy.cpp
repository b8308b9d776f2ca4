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
    auto* page = new QGridLayout(this);
    loProxy = new QWidget(this);
    loProxy->setObjectName(QStringLiteral("loProxy"));
    loProxy->setFixedWidth(377);
    page->addWidget(loProxy, 0, 0, Qt::AlignCenter);

    // One column of captions, so every field starts at the same place whatever the language.
    auto* grid = new QGridLayout(loProxy);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(2, 1);
    int row = 0;
    auto check = [&](const char* AName) {
        auto* c = new TWrapCheckBox(loProxy);
        c->setObjectName(QLatin1String(AName));
        grid->addWidget(c, row++, 0, 1, 3);
        return c;
    };
    auto field = [&](const char* ALabel, const char* AEdit, QLabel*& ALabelOut) {
        ALabelOut = new QLabel(loProxy);
        ALabelOut->setObjectName(QLatin1String(ALabel));
        ALabelOut->setWordWrap(true);
        ALabelOut->setMaximumWidth(150);
        auto* e = new QLineEdit(loProxy);
        e->setObjectName(QLatin1String(AEdit));
        e->setFixedHeight(30);
        ALabelOut->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(ALabelOut, row, 0);
        grid->addWidget(e, row++, 1, 1, 2);
        return e;
    };
    chkProxyUse = check("chkProxyUse");
    edtProxyHost = field("lblProxyHost", "edtProxyHost", lblProxyHost);
    edtProxyPort = field("lblProxyPort", "edtProxyPort", lblProxyPort);
    grid->removeWidget(edtProxyPort);
    grid->addWidget(edtProxyPort, row - 1, 1);
    edtProxyPort->setFixedWidth(57);
    // ASCII digits only: other scripts' digits would not convert to a port.
    edtProxyPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edtProxyPort));
    chkProxyAuthorization = check("chkProxyAuthorization");
    edtProxyUserName = field("lblProxyUserName", "edtProxyUserName", lblProxyUserName);
    edtProxyPassword = field("lblProxyPassword", "edtProxyPassword", lblProxyPassword);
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
