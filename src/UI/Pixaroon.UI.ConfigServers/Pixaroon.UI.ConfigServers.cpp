/*
 * Shows the built-in server and the user's FTP servers as one group of radio rows and edits the
 * chosen FTP server in a panel beside them. FillServerList rebuilds the rows from the settings and
 * selects the one the last server index names; that selection reaches rbSrvChange, which stores
 * pending fields, switches FEditServer and fills the panel. FieldEdited writes into the server
 * object while FEditServer and FShownServer are the same object, so one server's text does not
 * land in another. The connection check runs on a worker thread with copied values and reports to
 * CheckDone on the main thread.
 */
#include "Pixaroon.UI.ConfigServers.h"

#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.FtpCheck.h"
#include "Pixaroon.UI.ConfigControls.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Utils.Logger.h"
#include "Utils.Sync.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QThread>
#include <QToolButton>
#include <QVariant>

TConfigPage* CreateServersPage(QWidget* AParent) { return new TConfigServersPage(AParent); }

namespace {

// Row n starts at HeaderHeight + RowHeight * (n - 1), so row 1 is at 52 and row 2 at 86; the add
// button sits 10 below the last row.
constexpr int ListWidth = 140;
constexpr int HeaderHeight = 52;
constexpr int RowHeight = 34;

// These names are lookup keys as well: PaintRow finds a row by its full name, and FillServerList
// and rbSrvChange pick widgets by the prefixes "rbSrv" and "rctSrv". Another direct child of
// loSrvList with such a prefix would be treated as a row.
QString RowName(int ATag) { return QStringLiteral("rbSrv%1").arg(ATag); }
QString RectName(int ATag) { return QStringLiteral("rctSrv%1").arg(ATag); }

QPixmap CloudPicture()
{
    // Twice the pixels with a ratio of 2 keeps the drawing in 160 x 100 logical units and sharp on
    // high-density screens.
    QPixmap pm(QSize(160, 100) * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cloud;
    // The shapes overlap; with the default odd-even rule their overlaps would become holes.
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QRectF(20, 40, 50, 45));
    cloud.addEllipse(QRectF(50, 15, 65, 65));
    cloud.addEllipse(QRectF(95, 38, 45, 47));
    cloud.addRect(QRectF(45, 60, 75, 25));
    // simplified() merges the four shapes into one outline, so the pen below draws no lines inside
    // the cloud.
    p.fillPath(cloud.simplified(), QColor(0xD9, 0xEC, 0xF7));
    p.setPen(QPen(QColor(0x21, 0x9A, 0xDA), 2));
    p.drawPath(cloud.simplified());
    return pm;
}

}  // namespace

// ---------------------------------------------------------------- call-out

TServerCallout::TServerCallout(QWidget* AParent) : QFrame(AParent)
{
    // The left margin reserves the arrow's strip. The content widget is placed by geometry and is
    // not moved by it; the left margin of 22 in its own grid clears the arrow.
    setContentsMargins(CalloutLength, 0, 0, 0);
}

// The value is kept as given; paintEvent limits it to the panel's height at the time of drawing.
void TServerCallout::SetCalloutOffset(int AValue)
{
    FOffset = AValue;
    update();
}

void TServerCallout::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel pen on pixel centres, so the border is crisp and is
    // not cut off at the edge.
    const QRectF body = QRectF(rect()).adjusted(CalloutLength + 0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    QPainterPath arrow;
    // The arrow stays clear of the rounded corners. In a panel 370 high the body runs from 0.5 to
    // 369.5, so the arrow's top is held between 6.5 and 353.5.
    const qreal top = qBound<qreal>(body.top() + 6, FOffset, body.bottom() - 6 - CalloutWidth);
    // The arrow's base reaches one unit into the body so that united() yields a single outline
    // without a line between the two.
    arrow.moveTo(body.left() + 1, top);
    arrow.lineTo(0.5, top + CalloutWidth / 2.0);
    arrow.lineTo(body.left() + 1, top + CalloutWidth);
    arrow.closeSubpath();
    path = path.united(arrow);
    p.fillPath(path, QColor(0xF0, 0xF0, 0xF0));
    p.setPen(QPen(QColor(0xD6, 0xD6, 0xD6), 1));
    p.drawPath(path);
}

// ---------------------------------------------------------------- page

TConfigServersPage::TConfigServersPage(QWidget* AParent) : TConfigPage(AParent)
{
    setObjectName(QStringLiteral("tabServers"));
    // The flag is shared with the worker, which may still read it after the page is destroyed.
    FCheckCancel = std::make_shared<std::atomic<bool>>(false);
    // The built-in button and the FTP rows have different parents, so the automatic exclusivity of
    // radio buttons would not span them; the group makes them one choice.
    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);

    loSrvList = new QWidget(this);
    loSrvList->setObjectName(QStringLiteral("loSrvList"));
    loSrvList->setGeometry(0, 0, ListWidth, 500);
    loSrvPixaroon = new QWidget(loSrvList);
    loSrvPixaroon->setObjectName(QStringLiteral("loSrvPixaroon"));
    loSrvPixaroon->setGeometry(0, 0, ListWidth, HeaderHeight);
    rbSrvPixaroon = new QRadioButton(QStringLiteral("Pixaroon"), loSrvPixaroon);
    rbSrvPixaroon->setObjectName(QStringLiteral("rbSrvPixaroon"));
    rbSrvPixaroon->setGeometry(15, 25, 115, 22);
    // Tag 0 marks the built-in server throughout the page; FTP rows are tagged from 1.
    rbSrvPixaroon->setProperty("tag", 0);
    FGroup->addButton(rbSrvPixaroon);
    btnSrvAdd = new QPushButton(loSrvList);
    btnSrvAdd->setObjectName(QStringLiteral("btnSrvAdd"));
    btnSrvAdd->setGeometry(10, HeaderHeight + 10, 120, 35);
    btnSrvAdd->setIcon(QIcon(QPixmap::fromImage(StrokeGlyph(QStringLiteral("M8 2 L8 14 M2 8 L14 8"), QSize(16, 16), 0xFF219ADA))));

    // Built-in server chosen.
    loSrvPixaroonInfo = new QWidget(this);
    loSrvPixaroonInfo->setObjectName(QStringLiteral("loSrvPixaroonInfo"));
    loSrvPixaroonInfo->setGeometry(ListWidth, 0, 350, 320);
    auto* line = new QFrame(loSrvPixaroonInfo);
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(0, 10, 1, 300);
    line->setStyleSheet(QStringLiteral("background: #AEAEAE;"));
    imgSrvCloud = new QLabel(loSrvPixaroonInfo);
    imgSrvCloud->setObjectName(QStringLiteral("imgSrvCloud"));
    imgSrvCloud->setGeometry(0, 30, 350, 100);
    imgSrvCloud->setAlignment(Qt::AlignCenter);
    imgSrvCloud->setPixmap(CloudPicture());
    lblSrvPixaroonInfo = new QLabel(loSrvPixaroonInfo);
    lblSrvPixaroonInfo->setObjectName(QStringLiteral("lblSrvPixaroonInfo"));
    lblSrvPixaroonInfo->setGeometry(45, 152, 260, 120);
    lblSrvPixaroonInfo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblSrvPixaroonInfo->setWordWrap(true);
    lblSrvPixaroonInfo->setStyleSheet(QStringLiteral("font-size: 13px;"));

    // FTP server chosen.
    pnlSrvDetails = new TServerCallout(this);
    pnlSrvDetails->setObjectName(QStringLiteral("pnlSrvDetails"));
    pnlSrvDetails->setGeometry(ListWidth, 5, 345, 370);
    pnlSrvDetails->hide();
    loSrvServer = new QWidget(pnlSrvDetails);
    loSrvServer->setObjectName(QStringLiteral("loSrvServer"));
    loSrvServer->setGeometry(0, 0, 345, 370);
    // Captions wrap in their column; the fields take the rest of the panel's width.
    auto* grid = new QGridLayout(loSrvServer);
    grid->setContentsMargins(22, 15, 20, 15);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    int row = 0;
    auto label = [this](const char* AName) {
        auto* l = new QLabel(loSrvServer);
        l->setObjectName(QLatin1String(AName));
        l->setWordWrap(true);
        l->setMaximumWidth(110);
        return l;
    };
    auto edit = [this](const char* AName) {
        auto* e = new QLineEdit(loSrvServer);
        e->setObjectName(QLatin1String(AName));
        e->setFixedHeight(30);
        return e;
    };
    // Adds one caption and edit pair and moves row on, so the order of the calls below is the
    // order on screen.
    auto field = [&](QLabel* ALabel, QLineEdit* AEdit) {
        ALabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(ALabel, row, 0);
        grid->addWidget(AEdit, row++, 1, Qt::AlignVCenter);
    };
    lblSrvName = label("lblSrvName");
    edtSrvName = edit("edtSrvName");
    field(lblSrvName, edtSrvName);
    lblSrvAddress = label("lblSrvAddress");
    edtSrvAddress = edit("edtSrvAddress");
    field(lblSrvAddress, edtSrvAddress);
    lblSrvBaseURL = label("lblSrvBaseURL");
    // Narrower than the other captions to leave room for the info mark: 88 + 4 spacing + 16 for
    // the mark is 108, within their 110.
    lblSrvBaseURL->setMaximumWidth(88);
    imgSrvBaseURLHint = new QToolButton(loSrvServer);
    imgSrvBaseURLHint->setObjectName(QStringLiteral("imgSrvBaseURLHint"));
    imgSrvBaseURLHint->setFixedSize(16, 16);
    imgSrvBaseURLHint->setAutoRaise(true);
    imgSrvBaseURLHint->setCursor(Qt::PointingHandCursor);
    imgSrvBaseURLHint->setText(QStringLiteral("i"));
    imgSrvBaseURLHint->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid #219ADA; border-radius: 8px; color: #219ADA; font: bold 9pt; }"));
    edtSrvBaseURL = edit("edtSrvBaseURL");
    {
        // The info mark follows its caption.
        auto* caption = new QHBoxLayout;
        caption->setSpacing(4);
        caption->addWidget(lblSrvBaseURL, 0, Qt::AlignVCenter);
        caption->addWidget(imgSrvBaseURLHint, 0, Qt::AlignVCenter);
        caption->addStretch(1);
        grid->addLayout(caption, row, 0);
        grid->addWidget(edtSrvBaseURL, row++, 1, Qt::AlignVCenter);
    }
    lblSrvFolder = label("lblSrvFolder");
    edtSrvFolder = edit("edtSrvFolder");
    field(lblSrvFolder, edtSrvFolder);
    chkSrvPassiveMode = new TWrapCheckBox(loSrvServer);
    chkSrvPassiveMode->setObjectName(QStringLiteral("chkSrvPassiveMode"));
    grid->addWidget(chkSrvPassiveMode, row++, 0, 1, 2);
    lblSrvUserName = label("lblSrvUserName");
    edtSrvUserName = edit("edtSrvUserName");
    field(lblSrvUserName, edtSrvUserName);
    lblSrvPassword = label("lblSrvPassword");
    edtSrvPassword = edit("edtSrvPassword");
    field(lblSrvPassword, edtSrvPassword);
    AddRevealAction(edtSrvPassword);
    btnSrvDel = new QToolButton(loSrvServer);
    btnSrvDel->setObjectName(QStringLiteral("btnSrvDel"));
    btnSrvDel->setFixedSize(35, 35);
    btnSrvDel->setIcon(QIcon(QPixmap::fromImage(StrokeGlyph(
        QStringLiteral("M3 5 L17 5 M8 5 L8 2 L12 2 L12 5 M5 5 L6 18 L14 18 L15 5 M8.5 8 L8.5 15 M11.5 8 L11.5 15"),
        QSize(20, 20), 0xFF606060))));
    btnSrvDel->setIconSize(QSize(20, 20));
    btnSrvCheck = new QPushButton(loSrvServer);
    btnSrvCheck->setObjectName(QStringLiteral("btnSrvCheck"));
    btnSrvCheck->setMinimumHeight(35);
    // This empty row takes the spare height and keeps the two buttons at the bottom of the panel.
    grid->setRowStretch(row++, 1);
    grid->addWidget(btnSrvDel, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(btnSrvCheck, row++, 1);

    auto guarded = [this](const char* AName, std::function<void()> AProc) { return Guarded(this, AName, std::move(AProc)); };
    // toggled arrives for both directions. When the built-in server is left, this shows the
    // details panel, and rbSrvChange then returns at once because its sender is not checked.
    connect(rbSrvPixaroon, &QRadioButton::toggled, this, guarded("rbSrvPixaroonChange", [this] {
                pnlSrvDetails->setVisible(!rbSrvPixaroon->isChecked());
                rbSrvChange(rbSrvPixaroon);
            }));
    connect(btnSrvAdd, &QPushButton::clicked, this, guarded("btnSrvAddClick", [this] { btnSrvAddClick(); }));
    connect(btnSrvDel, &QToolButton::clicked, this, guarded("btnSrvDelClick", [this] { btnSrvDelClick(); }));
    connect(btnSrvCheck, &QPushButton::clicked, this, guarded("btnSrvCheckClick", [this] { btnSrvCheckClick(); }));
    connect(imgSrvBaseURLHint, &QToolButton::clicked, this,
            guarded("imgSrvBaseURLHintClick", [] { OpenWebLink(InfoPageLink()); }));
    // The name shows in its row while it is typed; every field reaches the server only typed whole.
    connect(edtSrvName, &QLineEdit::textEdited, this, guarded("edtSrvNameTyping", [this] {
                if (FEditServerRB && FEditServer)
                    FEditServerRB->setText(edtSrvName->text());
            }));
    // The flag says whether a change of the field invalidates an earlier connection check. The
    // name and the base URL do not take part in the FTP check; the other four are passed to it.
    const std::pair<QLineEdit*, bool> fields[] = {{edtSrvName, false},    {edtSrvBaseURL, false}, {edtSrvAddress, true},
                                                  {edtSrvFolder, true},   {edtSrvUserName, true}, {edtSrvPassword, true}};
    for (const auto& [edit, clearsCheck] : fields) {
        QLineEdit* e = edit;
        const bool clears = clearsCheck;
        // textEdited is emitted for user input and not for setText, so filling the fields in
        // ShowServerDetails does not trigger these handlers.
        connect(e, &QLineEdit::textEdited, this, guarded("edtSrvTyping", [this, e] { ShowProblem(e); }));
        connect(e, &QLineEdit::editingFinished, this, guarded("edtSrvEdited", [this, e, clears] { FieldEdited(e, clears); }));
    }
    // clicked, unlike toggled, does not fire when ShowServerDetails calls setChecked; otherwise
    // merely selecting a server could clear its check.
    connect(chkSrvPassiveMode, &QCheckBox::clicked, this, guarded("chkSrvPassiveModeChange", [this] {
                if (!FEditServer)
                    return;
                FEditServer->SetPassive(chkSrvPassiveMode->isChecked());
                FEditServer->SetChecked(false);
                if (FEditServerRB)
                    PaintRow(FEditServerRB->property("tag").toInt(), false);
            }));
}

TConfigServersPage::~TConfigServersPage()
{
    // The destructor does not wait for the worker, which has its own copies of the settings and of
    // the flag and does not touch the page from its thread.
    FCheckCancel->store(true);
}

// Gives an empty reference when there is no configuration, so callers have to test the result.
TRef<IUploadServerList> TConfigServersPage::Servers() const
{
    const TRef<IConfig> cfg = PXNConfig.get();
    return cfg ? cfg->GetUploadServers() : TRef<IUploadServerList>();
}

void TConfigServersPage::LoadConfig() { FillServerList(); }

void TConfigServersPage::Refresh() { FillServerList(); }

void TConfigServersPage::Localize()
{
    lblSrvName->setText(PageText(txtServerName));
    lblSrvAddress->setText(PageText(txtServerAddress));
    lblSrvBaseURL->setText(PageText(txtBaseUrl));
    imgSrvBaseURLHint->setToolTip(PageText(txtBaseUrlHint));
    lblSrvFolder->setText(PageText(txtServerFolder));
    chkSrvPassiveMode->setText(PageText(txtPassiveMode));
    lblSrvUserName->setText(PageText(txtLogin));
    lblSrvPassword->setText(PageText(txtPassword));
    btnSrvDel->setToolTip(PageText(txtDeleteSelected));
    btnSrvCheck->setText(PageText(txtCheckConnection));
    btnSrvAdd->setText(PageText(txtFtpServer));
    lblSrvPixaroonInfo->setText(PageText(txtServersInfo));
    // The reveal action is looked up by name and the tooltip is skipped if the edit has no such
    // action.
    if (QAction* reveal = edtSrvPassword->findChild<QAction*>(QStringLiteral("edtSrvPasswordReveal")))
        reveal->setToolTip(PageText(txtShowPassword));
}

// Greys the text of a server that has not passed the check. A number without a row, 0 included,
// changes nothing, because the built-in button is not a direct child of the list.
void TConfigServersPage::PaintRow(int ATag, bool AChecked)
{
    if (auto* rb = loSrvList->findChild<QRadioButton*>(RowName(ATag), Qt::FindDirectChildrenOnly))
        rb->setStyleSheet(AChecked ? QString() : QStringLiteral("color: #606060;"));
}

// Discards the rows and builds them again from the settings, then selects by the last server
// index. Callers that want another row selected must set that index first. Text not yet stored is
// lost here unless CommitFields ran before.
void TConfigServersPage::FillServerList()
{
    const TRef<IConfig> cfg = PXNConfig.get();
    const TRef<IUploadServerList> servers = Servers();
    if (!cfg || !servers)
        return;
    // While this is set, rbSrvChange ignores toggles caused by removing and adding buttons, so a
    // half-built list cannot change the stored index.
    FFilling = true;
    const int last = cfg->GetLastServerIndex();
    // The previous rows go, whatever their number.
    FEditServerRB = nullptr;
    // With no edited server, a late editingFinished from a field is dropped by FieldEdited instead
    // of being stored.
    FEditServer = nullptr;
    // findChildren returns a separate list, and the row widgets are siblings, so deleting one
    // leaves the remaining pointers valid.
    for (QWidget* w : loSrvList->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->objectName().startsWith(QLatin1String("rbSrv")) && w != rbSrvPixaroon) {
            // The cast is unchecked and relies on the "rbSrv" prefix being given to radio buttons
            // alone.
            FGroup->removeButton(static_cast<QRadioButton*>(w));
            delete w;
        } else if (w->objectName().startsWith(QLatin1String("rctSrv"))) {
            delete w;
        }
    }
    const int count = servers->Count();
    QRadioButton* chosen = last == 0 ? rbSrvPixaroon : nullptr;
    for (int n = 1; n <= count; ++n) {
        const TRef<IUploadServer> server = servers->GetItem(n - 1);
        // The background is created before its radio button because later siblings are stacked on
        // top; the other way round it would cover the text.
        auto* rect = new QFrame(loSrvList);
        rect->setObjectName(RectName(n));
        rect->setProperty("tag", n);
        rect->setGeometry(0, HeaderHeight + RowHeight * (n - 1), ListWidth, RowHeight);
        rect->setStyleSheet(QStringLiteral("background: #FFFFFF;"));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly; the same holds for the button below.
        rect->show();
        auto* rb = new QRadioButton(server->GetName(), loSrvList);
        rb->setObjectName(RowName(n));
        rb->setProperty("tag", n);
        rb->setGeometry(15, HeaderHeight + RowHeight * (n - 1), 115, RowHeight);
        FGroup->addButton(rb);
        rb->show();
        PaintRow(n, server->GetChecked());
        connect(rb, &QRadioButton::toggled, this, [this, rb] { RunGuarded(this, "rbSrvChange", [this, rb] { rbSrvChange(rb); }); });
        if (last == n)
            chosen = rb;
    }
    // At the limit of nine servers the button disappears. With three rows it moves to 52 + 34 * 3
    // + 10 = 164.
    btnSrvAdd->setVisible(count < MaxServers);
    btnSrvAdd->move(10, HeaderHeight + RowHeight * count + 10);
    // This must end before the selection below, which relies on rbSrvChange doing its work.
    FFilling = false;
    if (chosen) {
        // setChecked emits nothing when the state stays the same, so a button already checked
        // needs the direct call. The new rows start unchecked, so this concerns the built-in
        // server.
        if (chosen->isChecked())
            rbSrvChange(chosen);
        else
            chosen->setChecked(true);
        pnlSrvDetails->setVisible(chosen != rbSrvPixaroon);
    } else {
        // An index that names no server: nothing is chosen, the built-in server's info shows.
        FGroup->setExclusive(false);
        rbSrvPixaroon->setChecked(false);
        FGroup->setExclusive(true);
        // This has to follow the uncheck above, whose toggled handler shows the panel.
        pnlSrvDetails->hide();
        loSrvPixaroonInfo->show();
    }
    pnlSrvDetails->raise();
}

// Makes the sender's row the current one. It acts on the newly checked button and ignores the one
// being unchecked, so a change of selection is handled once.
void TConfigServersPage::rbSrvChange(QRadioButton* ASender)
{
    if (FFilling || !ASender || !ASender->isChecked())
        return;
    const TRef<IConfig> cfg = PXNConfig.get();
    const TRef<IUploadServerList> servers = Servers();
    if (!cfg || !servers)
        return;
    // Pending text must be stored while FEditServer still names the server being left. Text that
    // is refused is dropped when the fields are filled again.
    CommitFields();
    const int tag = ASender->property("tag").toInt();
    FEditServerRB = ASender;
    // A tag outside the list leaves no edited server; tag 1 is item 0.
    FEditServer = tag >= 1 && tag <= servers->Count() ? servers->GetItem(tag - 1) : TRef<IUploadServer>();
    // The type filter can match other frame-based widgets too, so the name decides which ones are
    // row backgrounds.
    for (QFrame* rect : loSrvList->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (rect->objectName().startsWith(QLatin1String("rctSrv")))
            rect->setStyleSheet(rect->property("tag").toInt() == tag ? QStringLiteral("background: #F0F0F0;")
                                                                      : QStringLiteral("background: #FFFFFF;"));
    // The arrow points at the middle of the row.
    const QPoint rowTop = ASender->mapTo(this, QPoint(0, 0));
    // The row's position is converted to page coordinates because row and panel have different
    // parents; subtracting the panel's y makes it relative to the panel. Row 2 gives 17 + 86 - 5 -
    // 5 + 6 = 99 for the arrow's top.
    pnlSrvDetails->SetCalloutOffset(ASender->height() / 2 + rowTop.y() - pnlSrvDetails->y() -
                                    TServerCallout::CalloutWidth / 2 + TServerCallout::CalloutLength);
    // An unchecked server can be edited but is no destination yet.
    if (tag == 0 || (FEditServer && FEditServer->GetChecked())) {
        // Selecting the row that is already stored, as happens when the page loads, does not
        // report a change.
        if (cfg->GetLastServerIndex() != tag) {
            cfg->SetLastServerIndex(tag);
            emit Changed();
        }
    }
    ShowServerDetails(ASender);
}

void TConfigServersPage::ShowServerDetails(QRadioButton* ASender)
{
    const int tag = ASender->property("tag").toInt();
    if (tag == 0) {
        pnlSrvDetails->hide();
        loSrvPixaroonInfo->show();
        return;
    }
    loSrvPixaroonInfo->hide();
    pnlSrvDetails->show();
    const TRef<IUploadServerList> servers = Servers();
    // The list can be shorter than the tag says; the fields then keep their old text, and clearing
    // FEditServer prevents it from being stored.
    if (!servers || tag > servers->Count()) {
        FEditServer = nullptr;
        return;
    }
    FEditServer = servers->GetItem(tag - 1);
    edtSrvName->setText(FEditServer->GetName());
    edtSrvBaseURL->setText(FEditServer->GetBaseURL());
    edtSrvAddress->setText(FEditServer->GetURL());
    edtSrvUserName->setText(FEditServer->GetUserName());
    edtSrvPassword->setText(FEditServer->GetPassword());
    edtSrvFolder->setText(FEditServer->GetPath());
    chkSrvPassiveMode->setChecked(FEditServer->GetPassive());
    // From here on FieldEdited accepts the fields, since they now hold this server's values.
    FShownServer = FEditServer;
    // Removes marks left by the previous server. FieldProblem can refuse no other fields than
    // these two, and the values just loaded are not judged until they are edited or committed.
    for (QLineEdit* e : {edtSrvAddress, edtSrvFolder})
        ShowRefused(e, QString());
}

// An address of blanks alone counts as empty and gets its own message. Name, base URL, user name
// and password are accepted as typed.
int TConfigServersPage::FieldProblem(QLineEdit* AEdit) const
{
    if (AEdit == edtSrvAddress) {
        if (AEdit->text().trimmed().isEmpty())
            return txtServerAddressEmpty;
        return FtpHostProblem(AEdit->text()).isEmpty() ? 0 : txtServerAddressInvalid;
    }
    if (AEdit == edtSrvFolder)
        return FtpFolderProblem(AEdit->text()).isEmpty() ? 0 : txtServerFolderInvalid;
    return 0;
}

void TConfigServersPage::ShowProblem(QLineEdit* AEdit)
{
    const int problem = FieldProblem(AEdit);
    ShowRefused(AEdit, problem ? PageText(problem) : QString());
}

// Runs when a field is left or Enter is pressed, and from CommitFields for all fields, so it must
// be harmless to repeat: unchanged text stores nothing. It emits no Changed itself.
void TConfigServersPage::FieldEdited(QLineEdit* AEdit, bool AClearsCheck)
{
    // The fields may still show the server chosen before (a row added or removed meanwhile).
    if (!FEditServer || FEditServer.get() != FShownServer.get())
        return;
    // A value that cannot be used stays on screen, refused, and the server keeps the one before.
    ShowProblem(AEdit);
    if (FieldProblem(AEdit))
        return;
    const QString text = AEdit->text();
    QString stored;
    std::function<void(const QString&)> store;
    // The local reference, also held by the setters below, keeps the write on this one server.
    const TRef<IUploadServer> server = FEditServer;
    if (AEdit == edtSrvName) {
        stored = server->GetName();
        store = [server](const QString& V) { server->SetName(V); };
    } else if (AEdit == edtSrvAddress) {
        stored = server->GetURL();
        store = [server](const QString& V) { server->SetURL(V); };
    } else if (AEdit == edtSrvFolder) {
        stored = server->GetPath();
        store = [server](const QString& V) { server->SetPath(V); };
    } else if (AEdit == edtSrvBaseURL) {
        stored = server->GetBaseURL();
        store = [server](const QString& V) { server->SetBaseURL(V); };
    } else if (AEdit == edtSrvUserName) {
        stored = server->GetUserName();
        store = [server](const QString& V) { server->SetUserName(V); };
    } else if (AEdit == edtSrvPassword) {
        stored = server->GetPassword();
        store = [server](const QString& V) { server->SetPassword(V); };
    }
    // Returning on equal text matters beyond saving work: otherwise just leaving the address field
    // would clear the server's check.
    if (!store || text == stored)
        return;
    store(text);
    // Where the uploads go changed: the server is checked again before it is offered.
    if (AClearsCheck && server->GetChecked()) {
        server->SetChecked(false);
        if (FEditServerRB)
            PaintRow(FEditServerRB->property("tag").toInt(), false);
    }
}

void TConfigServersPage::CommitFields()
{
    // isHidden() tells whether the panel itself was hidden, not whether it is on screen, so
    // pending text is still stored when the page or window around it is not visible.
    if (pnlSrvDetails->isHidden())
        return;
    FieldEdited(edtSrvName, false);
    FieldEdited(edtSrvBaseURL, false);
    // These flags must agree with the table in the constructor, as the same field can be stored by
    // either way.
    for (QLineEdit* e : {edtSrvAddress, edtSrvFolder, edtSrvUserName, edtSrvPassword})
        FieldEdited(e, true);
}

void TConfigServersPage::SaveConfig() { CommitFields(); }

QString TConfigServersPage::UniqueNewName(const TRef<IUploadServerList>& AServers, const QString& ABase)
{
    QString name = ABase;
    // With "New" and "New 2" taken, i = 2 gives "New 2", i = 3 gives "New 3", and the loop ends.
    // Without a list the base name is returned unchanged.
    for (int i = 2; AServers && AServers->FindByName(name); ++i)
        name = ABase + QLatin1Char(' ') + QString::number(i);
    return name;
}

void TConfigServersPage::btnSrvAddClick()
{
    // Must come first: the refill below clears FEditServer, after which text typed for the
    // previous server could no longer be stored.
    CommitFields();
    const TRef<IConfig> cfg = PXNConfig.get();
    const TRef<IUploadServerList> servers = Servers();
    if (!cfg || !servers || servers->Count() >= MaxServers)
        return;
    // Always a new entry: a name already taken would update that server instead.
    FEditServer = servers->Add(ustFTP, UniqueNewName(servers, ::Localize(txtNewServer)), QStringLiteral("http://"),
                               QString(), QString(), QString(), QString(), false);
    // The new server is taken to be the last in the list, so the count is its row number.
    // FillServerList selects by this index, so it is set before the refill.
    cfg->SetLastServerIndex(servers->Count());
    FillServerList();
    emit Changed();
}

void TConfigServersPage::btnSrvDelClick()
{
    const TRef<IConfig> cfg = PXNConfig.get();
    const TRef<IUploadServerList> servers = Servers();
    if (!cfg || !servers || !FEditServerRB)
        return;
    const int n = FEditServerRB->property("tag").toInt();
    if (n < 1 || n > servers->Count())
        return;
    // The new index below is worked out from the count after the deletion. Of three servers,
    // deleting row 2 keeps 2 and deleting row 3 gives 2; deleting a lone server gives 0, the
    // built-in one.
    servers->Delete(n - 1);
    // The server that moved into the place is chosen, else the one before (or the built-in).
    cfg->SetLastServerIndex(n - 1 < servers->Count() ? n : n - 1);
    FEditServer = nullptr;
    FillServerList();
    emit Changed();
}

void TConfigServersPage::btnSrvCheckClick()
{
    // One check at a time: FCheckRunning stays set until CheckDone.
    if (!FEditServer || FCheckRunning)
        return;
    // The result belongs to this server even if another row is selected before the check ends.
    const TRef<IUploadServer> server = FEditServer;
    TFtpSettings settings;
    // The check uses what the fields show, copied here because widgets may not be read from the
    // worker thread.
    settings.Host = edtSrvAddress->text().trimmed();
    settings.Path = edtSrvFolder->text();
    settings.UserName = edtSrvUserName->text();
    settings.Password = edtSrvPassword->text();
    settings.Passive = chkSrvPassiveMode->isChecked();
    const int hostProblem = FieldProblem(edtSrvAddress);
    const int folderProblem = FieldProblem(edtSrvFolder);
    // Refused fields are reported through CheckDone without starting a thread. Both are marked,
    // but the message names the host problem first if there are two.
    if (hostProblem || folderProblem) {
        ShowProblem(edtSrvAddress);
        ShowProblem(edtSrvFolder);
        CheckDone(server, TFtpCheckResult::ConnectFailed, PageText(hostProblem ? hostProblem : folderProblem));
        return;
    }
    FCheckRunning = true;
    btnSrvCheck->setEnabled(false);
    // The worker just passes this pointer on; it is tested on the main thread, where the page is
    // destroyed, so it cannot become null between the test and the use.
    QPointer<TConfigServersPage> self(this);
    const std::shared_ptr<std::atomic<bool>> cancel = FCheckCancel;
    const int overall = FCheckTimeoutMs;
    QThread* worker = QThread::create([self, server, settings, cancel, overall] {
        TFtpCheckResult r;
        // An exception leaving the thread function would end the program, so it is turned into a
        // failed connection carrying its text.
        try {
            // By default connecting may take 3 seconds and the whole check 15; SetCheckTimeout
            // changes the second limit for checks started later.
            r = CheckFtpServer(settings, CheckConnectTimeoutMs, overall, cancel.get());
        } catch (const std::exception& E) {
            r.Code = TFtpCheckResult::ConnectFailed;
            r.Message = QString::fromUtf8(E.what());
        }
        // A set flag means the page is going, so there is nobody to report to.
        if (cancel->load())
            return;
        TMainThread::Queue([self, server, r] {
            if (TConfigServersPage* page = self.data())
                RunGuarded(page, "btnSrvCheckClick", [page, &server, &r] { page->CheckDone(server, r.Code, r.Message); });
        });
    });
    // The thread object has no parent and deletes itself when finished. As a child of the page it
    // would be destroyed with it, and destroying a running QThread is fatal.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TConfigServersPage::CheckDone(const TRef<IUploadServer>& AServer, int ACode, const QString& AMessage)
{
    // The button is released before any early return, so a check that ends without a configuration
    // does not leave it disabled.
    FCheckRunning = false;
    btnSrvCheck->setEnabled(true);
    const TRef<IConfig> cfg = PXNConfig.get();
    const TRef<IUploadServerList> servers = Servers();
    if (!cfg || !servers || !AServer)
        return;
    // The row is searched by object identity because servers may have been added or deleted during
    // the check. If the server is gone, tag stays 0 and no row or index is touched.
    int tag = 0;
    for (int i = 0; i < servers->Count(); ++i)
        if (servers->GetItem(i).get() == AServer.get())
            tag = i + 1;
    if (ACode == TFtpCheckResult::Ok) {
        AServer->SetChecked(true);
        // Just the stored index moves here; if the user has selected another row meanwhile, that
        // row stays selected.
        if (tag > 0) {
            // The checked server becomes the default destination.
            cfg->SetLastServerIndex(tag);
            PaintRow(tag, true);
        }
        emit Changed();
        // Shown last, so the flag, the index and the row are already up to date while the message
        // is open.
        ShowMessageBox(::Localize(txtFtpConnected), window());
        return;
    }
    // Every result other than Ok clears the check, refused fields included. The last server index
    // is left as it is.
    AServer->SetChecked(false);
    if (tag > 0)
        PaintRow(tag, false);
    emit Changed();
    // A folder failure has a fixed text; for other failures AMessage follows the general text
    // after a blank line.
    if (ACode == TFtpCheckResult::FolderFailed)
        ShowMessageBox(::Localize(txtFtpFolderError), window());
    else
        ShowMessageBox(::Localize(txtFtpConnectionError) + QStringLiteral("\r\n\r\n") + AMessage, window());
}

void TConfigServersPage::resizeEvent(QResizeEvent* AEvent)
{
    TConfigPage::resizeEvent(AEvent);
    // The right part takes what the window leaves beside the list.
    const int right = qMax(0, width() - ListWidth);
    // No layout manages these parts, so sizes are set by hand. A page 490 wide leaves right = 350:
    // the info text gets 350 - 90 = 260 and the details panel 346. The qMax calls keep widths from
    // going negative in a very narrow window.
    loSrvList->resize(ListWidth, height());
    loSrvPixaroonInfo->resize(right, loSrvPixaroonInfo->height());
    imgSrvCloud->resize(right, imgSrvCloud->height());
    lblSrvPixaroonInfo->setGeometry(45, lblSrvPixaroonInfo->y(), qMax(0, right - 90), lblSrvPixaroonInfo->height());
    pnlSrvDetails->resize(qMax(0, right - 4), pnlSrvDetails->height());
    // The content must follow the panel's size explicitly; its grid then widens the edits.
    loSrvServer->resize(pnlSrvDetails->size());
}

bool TConfigServersPage::focusNextPrevChild(bool ANext)
{
    // The order follows the panel from top to bottom, leaving out the info mark. If CycleFocus
    // does not handle the key, the base class moves the focus.
    if (CycleFocus({edtSrvName, edtSrvAddress, edtSrvBaseURL, edtSrvFolder, chkSrvPassiveMode, edtSrvUserName,
                    edtSrvPassword, btnSrvDel, btnSrvCheck},
                   ANext))
        return true;
    return TConfigPage::focusNextPrevChild(ANext);
}
