/*
 * Edits the proxy settings: host, port, login and the switches that turn them on. The constructor
 * ties each control to a getter and a setter of the settings object in FShown, and loading, saving
 * and following the settings then pass through that one table. Host and port also have a check,
 * used both there and by ShowProblems, which marks a wrong entry while the user types. The
 * remaining controls are enabled only while the proxy switch is on.
 */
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
    // Shared by both helpers below, which each take the next row, so the order of the calls is the
    // order on the page.
    int row = 0;
    auto check = [&](const char* AName) {
        auto* c = new TWrapCheckBox(loProxy);
        c->setObjectName(QLatin1String(AName));
        grid->addWidget(c, row++, 0, 1, 3);
        return c;
    };
    // Adds a caption with its edit and hands the caption back through ALabelOut, which sets the
    // page's member.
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
    // The helper let the edit span columns 1 and 2. It goes back into the same row with one
    // column, leaving the stretching column empty beside it: row is 3 after three calls, so row -
    // 1 is the port's row 2.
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
    // toggled comes only when the state changes, so the initial unchecked state has to be applied
    // by hand.
    chkProxyUseChange();
    for (QLineEdit* e : {edtProxyHost, edtProxyPort})
        connect(e, &QLineEdit::textChanged, this, [this] { ShowProblems(); });

    using C = IConfig;
    FShown.AddCheck(chkProxyUse, [](C& c) { return c.GetProxyActive(); }, [](C& c, bool v) { c.SetProxyActive(v); });
    FShown.AddText(edtProxyHost, [](C& c) { return c.GetProxyHost(); }, [](C& c, const QString& v) { c.SetProxyHost(v); },
                   [](const QString& v) { return HostProblem(v) == 0; });
    // 0 stands for the proxy's own port: an empty field, so a typed port is not appended to a "0".
    FShown.AddText(edtProxyPort, [](C& c) { return c.GetProxyPort() > 0 ? QString::number(c.GetProxyPort()) : QString(); },
                   [](C& c, const QString& v) { c.SetProxyPort(PortFromText(v)); },
                   [](const QString& v) { return PortProblem(v) == 0; });
    FShown.AddCheck(chkProxyAuthorization, [](C& c) { return c.GetProxyAuthorization(); },
                    [](C& c, bool v) { c.SetProxyAuthorization(v); });
    FShown.AddText(edtProxyUserName, [](C& c) { return c.GetProxyUser(); }, [](C& c, const QString& v) { c.SetProxyUser(v); });
    FShown.AddText(edtProxyPassword, [](C& c) { return c.GetProxyPassword(); },
                   [](C& c, const QString& v) { c.SetProxyPassword(v); });
}

// Returns the id of the message to show, or 0 when the host can be used. Nothing is trimmed, so a
// space at either end is refused as well. An empty host passes.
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
    // The field's validator limits the length, not the value: 70000 can be typed and converts, but
    // lies above 65535 and gets the message.
    return ok && port >= 0 && port <= 65535 ? 0 : txtProxyPortInvalid;
}

// Called at each change of host or port and after a language change, so a message that is showing
// gets translated too.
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
    // The casts give the list one element type, as it mixes edits, labels and a check box.
    // Disabled controls keep their values.
    for (QWidget* w : {static_cast<QWidget*>(edtProxyHost), static_cast<QWidget*>(edtProxyPort),
                       static_cast<QWidget*>(lblProxyHost), static_cast<QWidget*>(lblProxyPort),
                       static_cast<QWidget*>(chkProxyAuthorization), static_cast<QWidget*>(edtProxyUserName),
                       static_cast<QWidget*>(edtProxyPassword), static_cast<QWidget*>(lblProxyUserName),
                       static_cast<QWidget*>(lblProxyPassword)})
        w->setEnabled(on);
}

// Uses the same range as PortProblem, and the two must stay alike. " 8080 " gives 8080; "70000"
// and an empty text give 0, which the field shows as empty when loaded.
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
    // Loading a value equal to the shown one emits no toggled, so the enabled states are set here
    // in any case.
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

// The list is the Tab order and has to follow the rows on the page. When CycleFocus returns false,
// Qt's own focus chain decides.
bool TConfigProxyPage::focusNextPrevChild(bool ANext)
{
    if (CycleFocus({chkProxyUse, edtProxyHost, edtProxyPort, chkProxyAuthorization, edtProxyUserName, edtProxyPassword},
                   ANext))
        return true;
    return TConfigPage::focusNextPrevChild(ANext);
}
